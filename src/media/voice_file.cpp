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

// libsndfile reading bytes in memory: the tools read their inputs through their own safe file
// helpers.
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

}  // namespace media
