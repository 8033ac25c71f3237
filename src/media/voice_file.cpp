#include "media/voice_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "media/voc_writer.h"

namespace media {

namespace {

constexpr size_t kMaxBlockSamples = 0xFFFFFF - 2;

struct SndFile {
  SNDFILE* f = nullptr;
  ~SndFile() {
    if (f) sf_close(f);
  }
};

// libsndfile reading and writing bytes in memory: the tools read inputs and place outputs
// through their own safe file helpers.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  sf_count_t pos = 0;

  static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
  static SF_VIRTUAL_IO io() {
    SF_VIRTUAL_IO v{};
    v.get_filelen = [](void* u) { return static_cast<sf_count_t>(of(u).bytes.size()); };
    v.seek = [](sf_count_t offset, int whence, void* u) {
      MemoryFile& m = of(u);
      const sf_count_t base = whence == SEEK_SET ? 0
          : whence == SEEK_CUR                   ? m.pos
                                                 : static_cast<sf_count_t>(m.bytes.size());
      m.pos = std::max<sf_count_t>(0, base + offset);
      return m.pos;
    };
    v.read = [](void* ptr, sf_count_t count, void* u) {
      MemoryFile& m = of(u);
      const auto size = static_cast<sf_count_t>(m.bytes.size());
      const sf_count_t n = std::clamp<sf_count_t>(size - m.pos, 0, count);
      std::copy_n(m.bytes.begin() + m.pos, n, static_cast<uint8_t*>(ptr));
      m.pos += n;
      return n;
    };
    v.write = [](const void* ptr, sf_count_t count, void* u) {
      MemoryFile& m = of(u);
      if (m.pos + count > static_cast<sf_count_t>(m.bytes.size()))
        m.bytes.resize(static_cast<size_t>(m.pos + count));
      std::copy_n(static_cast<const uint8_t*>(ptr), count, m.bytes.begin() + m.pos);
      m.pos += count;
      return count;
    };
    v.tell = [](void* u) { return of(u).pos; };
    return v;
  }
};

}  // namespace

VoiceEncoding encode_voice(const std::vector<uint8_t>& file, const std::string& path, uint32_t rate_hz) {
  if (rate_hz < kVoiceMinRateHz || rate_hz > kVoiceMaxRateHz)
    throw VoiceError("the card plays 8-bit mono at " + std::to_string(kVoiceMinRateHz) + ".." +
                     std::to_string(kVoiceMaxRateHz) + " Hz, not " + std::to_string(rate_hz));
  SF_INFO info{};
  SndFile in;
  MemoryFile source{file};
  SF_VIRTUAL_IO io = MemoryFile::io();
  in.f = sf_open_virtual(&io, SFM_READ, &info, &source);
  if (!in.f) throw VoiceError(path + ": " + sf_strerror(nullptr));
  // The frame count a header declares is not believed: the sound is read in chunks to its real end.
  if (info.channels <= 0 || info.channels > 256 || info.samplerate <= 0)
    throw VoiceError(path + ": holds no sound");
  VoiceEncoding out;
  const uint8_t tc = voc_time_constant(rate_hz);
  out.rate_hz = voc_rate_hz(tc);
  out.source_rate_hz = static_cast<uint32_t>(info.samplerate);
  out.source_channels = info.channels;
  // To the rate the time constant really gives, so that the length stays the same.
  const double ratio = out.rate_hz / info.samplerate;
  const bool same_rate = std::lround(out.rate_hz) == info.samplerate;
  int error = 0;
  std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> resampler(src_new(SRC_SINC_BEST_QUALITY, 1, &error),
                                                                   src_delete);
  if (!resampler) throw VoiceError(path + ": resampling failed: " + src_strerror(error));
  constexpr size_t kChunkFrames = 16384;
  const auto channels = static_cast<size_t>(info.channels);
  std::vector<float> frames(kChunkFrames * channels), mono(kChunkFrames);
  std::vector<float> resampled(static_cast<size_t>(std::ceil(kChunkFrames * ratio)) + 64);
  std::vector<uint8_t> samples;
  uint64_t read = 0;
  const auto too_long = [&] {
    return VoiceError(path + ": longer than one VOC block holds (16 MiB of samples, " +
                      std::to_string(kMaxBlockSamples / out.rate_hz / 60) + " minutes at " +
                      std::to_string(std::lround(out.rate_hz)) + " Hz)");
  };
  // A first reading counts the frames; the output's length follows from the ratio, so too long a
  // sound is refused before any of it is resampled. Then the file is read again and resampled.
  for (sf_count_t got;
       (got = sf_readf_float(in.f, frames.data(), static_cast<sf_count_t>(kChunkFrames))) > 0;) {
    read += static_cast<uint64_t>(got);
    if (static_cast<double>(read) * ratio > static_cast<double>(kMaxBlockSamples) + 1) throw too_long();
  }
  if (read == 0) throw VoiceError(path + ": holds no sound");
  out.source_seconds = static_cast<double>(read) / info.samplerate;
  sf_close(in.f);
  source.pos = 0;
  SF_INFO again{};
  in.f = sf_open_virtual(&io, SFM_READ, &again, &source);
  if (!in.f) throw VoiceError(path + ": " + sf_strerror(nullptr));
  uint64_t left = read;  // what the second reading gives is what the first counted
  for (bool end = false; !end;) {
    const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kChunkFrames, left));
    const sf_count_t got = want > 0 ? sf_readf_float(in.f, frames.data(), want) : 0;
    end = got <= 0;
    const auto n = static_cast<size_t>(std::max<sf_count_t>(got, 0));
    left -= n;
    for (size_t i = 0; i < n; ++i) {
      float sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
      mono[i] = sum / static_cast<float>(info.channels);
    }
    if (same_rate) {  // a sound at the card's own rate (as voice decode writes it) is kept as it is
      for (size_t i = 0; i < n; ++i)
        samples.push_back(static_cast<uint8_t>(std::clamp(std::lround(mono[i] * 128.0f) + 128, 0L, 255L)));
      if (samples.size() > kMaxBlockSamples) throw too_long();
      continue;
    }
    SRC_DATA d{};
    d.data_in = mono.data();
    d.input_frames = static_cast<long>(n);
    d.src_ratio = ratio;
    d.end_of_input = end ? 1 : 0;
    do {  // at the end, until the resampler has given all it holds
      d.data_out = resampled.data();
      d.output_frames = static_cast<long>(resampled.size());
      if (int e = src_process(resampler.get(), &d))
        throw VoiceError(path + ": resampling failed: " + src_strerror(e));
      d.data_in += d.input_frames_used;
      d.input_frames -= d.input_frames_used;
      for (long i = 0; i < d.output_frames_gen; ++i)
        samples.push_back(static_cast<uint8_t>(
            std::clamp(std::lround(resampled[static_cast<size_t>(i)] * 128.0f) + 128, 0L, 255L)));
      if (samples.size() > kMaxBlockSamples) throw too_long();
    } while (d.input_frames > 0 || (end && d.output_frames_gen > 0));
  }
  if (samples.empty())
    throw VoiceError(path + ": too short to leave one sample at " + std::to_string(std::lround(out.rate_hz)) +
                     " Hz");
  out.samples = samples.size();
  out.voc = write_voc(samples, rate_hz);
  return out;
}

VocSound read_voc_sound(const std::vector<uint8_t>& v) {
  static const char kSignature[] = "Creative Voice File\x1A";
  if (v.size() < 26 || !std::equal(kSignature, kSignature + 20, v.begin()))
    throw VoiceError("not a Creative Voice File");
  VocSound out;
  const size_t first = v[20] | v[21] << 8;
  // Two walks over the blocks: the first counts what they expand to (silences take a few bytes
  // for up to 65536 samples), so that too much is refused before anything is stored.
  uint64_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool store = pass == 1;
    if (store) {
      if (!out.rate_hz) throw VoiceError("holds no sound block");
      if (total > uint64_t{kMaxVocSeconds} * out.rate_hz || total > kMaxVocSamples)
        throw VoiceError("expands to " + std::to_string(total) + " samples, " +
                         std::to_string(total / out.rate_hz / 60) + " minutes at " +
                         std::to_string(out.rate_hz) + " Hz: more than the hour of sound this decodes");
      out.samples.reserve(static_cast<size_t>(total));
    }
    uint32_t rate = 0;
    int bits = 8;
    auto put = [&](uint64_t count, auto&& sample) {
      if (!store) return void(total += count);
      for (uint64_t i = 0; i < count; ++i) out.samples.push_back(sample(i));
    };
    for (size_t at = first; at < v.size() && v[at] != 0;) {
      if (at + 4 > v.size()) throw VoiceError("a block header at byte " + std::to_string(at) + " is cut off");
      const uint8_t type = v[at];
      const size_t len = v[at + 1] | v[at + 2] << 8 | static_cast<size_t>(v[at + 3]) << 16;
      const size_t body = at + 4;
      if (body + len > v.size())
        throw VoiceError("block at byte " + std::to_string(at) + " runs past the end of the file");
      auto put8 = [&](size_t from, size_t to) {
        put(to - from, [&](uint64_t i) { return static_cast<int16_t>((v[from + i] - 128) * 256); });
      };
      if (type == 1 && len >= 2) {
        if (v[body + 1] != 0)
          throw VoiceError("block at byte " + std::to_string(at) +
                           " is packed (ADPCM), which is not expanded");
        rate = static_cast<uint32_t>(std::lround(voc_rate_hz(v[body])));
        bits = 8;
        put8(body + 2, body + len);
      } else if (type == 2) {
        if (bits == 16)
          put(len / 2,
              [&](uint64_t i) { return static_cast<int16_t>(v[body + 2 * i] | v[body + 2 * i + 1] << 8); });
        else put8(body, body + len);
      } else if (type == 3 && len >= 3) {
        if (!rate) rate = static_cast<uint32_t>(std::lround(voc_rate_hz(v[body + 2])));
        put(static_cast<uint64_t>(v[body] | v[body + 1] << 8) + 1, [](uint64_t) { return int16_t{0}; });
      } else if (type == 9 && len >= 12) {
        rate = static_cast<uint32_t>(v[body] | v[body + 1] << 8 | v[body + 2] << 16 |
                                     static_cast<uint32_t>(v[body + 3]) << 24);
        bits = v[body + 4];
        const int channels = std::max<int>(1, v[body + 5]);
        const int codec = v[body + 6] | v[body + 7] << 8;
        if (codec != 0 && codec != 4)
          throw VoiceError("block at byte " + std::to_string(at) + " uses codec " + std::to_string(codec));
        const size_t step = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);
        if (step)
          put((len - 12) / step, [&](uint64_t i) {
            const size_t s = body + 12 + i * step;
            return bits == 16 ? static_cast<int16_t>(v[s] | v[s + 1] << 8)
                              : static_cast<int16_t>((v[s] - 128) * 256);
          });
      }
      at = body + len;
    }
    if (!store) out.rate_hz = rate;
  }
  return out;
}

std::vector<uint8_t> wav_mono_bytes(const std::vector<int16_t>& samples, uint32_t rate_hz) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  MemoryFile out;
  {
    SndFile f;
    SF_VIRTUAL_IO io = MemoryFile::io();
    f.f = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!f.f) throw VoiceError(std::string("cannot make a WAV file: ") + sf_strerror(nullptr));
    if (sf_write_short(f.f, samples.data(), static_cast<sf_count_t>(samples.size())) !=
        static_cast<sf_count_t>(samples.size()))
      throw VoiceError(std::string("cannot make a WAV file: ") + sf_strerror(f.f));
  }
  return out.bytes;
}

}  // namespace media
