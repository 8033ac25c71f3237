/*
 * Decodes the blocks of a VOC file held in memory into one run of 16-bit mono samples. Both passes
 * run the same parsing code, and the block branches hand their samples to one lambda that either
 * counts or stores. The rate and sample width set by a sound block carry over to the blocks after
 * it, so blocks must be walked in file order.
 */
#include "media/voc_reader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "media/voc_writer.h"

namespace media {

VocSound read_voc_sound(const std::vector<uint8_t>& v) {
  static const char kSignature[] = "Creative Voice File\x1A";
  if (v.size() < 26 || !std::equal(kSignature, kSignature + 20, v.begin()))
    throw VoiceError("not a Creative Voice File");
  VocSound out;
  // The header stores the offset of the first block, low byte first: bytes 1A 00 give 26.
  const size_t first = v[20] | v[21] << 8;
  // Two walks over the blocks: the first counts what they expand to (silences take a few bytes
  // for up to 65536 samples), so that too much is refused before anything is stored.
  uint64_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool store = pass == 1;
    if (store) {
      // This comes before the limit check because the message there divides by the rate.
      if (!out.rate_hz) throw VoiceError("holds no sound block");
      if (total > uint64_t{kMaxVocSeconds} * out.rate_hz || total > kMaxVocSamples)
        throw VoiceError("expands to " + std::to_string(total) + " samples, " +
                         std::to_string(total / out.rate_hz / 60) + " minutes at " +
                         std::to_string(out.rate_hz) + " Hz: more than the hour of sound this decodes");
      out.samples.reserve(static_cast<size_t>(total));
    }
    uint32_t rate = 0;
    int bits = 8;
    // The passes differ here: the first adds the count without calling `sample`, the second calls
    // it for each index. The total checked above is therefore exactly what gets stored.
    auto put = [&](uint64_t count, auto&& sample) {
      if (!store) return void(total += count);
      for (size_t i = 0; i < count; ++i) out.samples.push_back(sample(i));
    };
    // A zero type byte ends the walk, and so does the end of the data, so a file without a
    // terminator is still read.
    for (size_t at = first; at < v.size() && v[at] != 0;) {
      if (at + 4 > v.size()) throw VoiceError("a block header at byte " + std::to_string(at) + " is cut off");
      const uint8_t type = v[at];
      const size_t len = v[at + 1] | v[at + 2] << 8 | static_cast<size_t>(v[at + 3]) << 16;
      const size_t body = at + 4;
      if (body + len > v.size())
        throw VoiceError("block at byte " + std::to_string(at) + " runs past the end of the file");
      auto put8 = [&](size_t from, size_t to) {
        // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        put(to - from, [&](size_t i) { return static_cast<int16_t>((v[from + i] - 128) * 256); });
      };
      if (type == 1 && len >= 2) {
        if (v[body + 1] != 0)
          throw VoiceError("block at byte " + std::to_string(at) +
                           " is packed (ADPCM), which is not expanded");
        // A time constant of 156 gives 1000000 / 100 = 10000 Hz.
        rate = static_cast<uint32_t>(std::lround(voc_rate_hz(v[body])));
        bits = 8;
        put8(body + 2, body + len);
      } else if (type == 2) {
        // A continuation has no format of its own and uses the width of the sound before it. An
        // odd last byte of 16-bit data is dropped.
        if (bits == 16)
          put(len / 2,
              [&](size_t i) { return static_cast<int16_t>(v[body + 2 * i] | v[body + 2 * i + 1] << 8); });
        else put8(body, body + len);
      } else if (type == 3 && len >= 3) {
        // The silence's own time constant counts only while no rate is known.
        if (!rate) rate = static_cast<uint32_t>(std::lround(voc_rate_hz(v[body + 2])));
        // The field holds the length minus one, so FFFFh means 65536 samples.
        put(static_cast<uint64_t>(v[body] | v[body + 1] << 8) + 1, [](size_t) { return int16_t{0}; });
      } else if (type == 9 && len >= 12) {
        rate = static_cast<uint32_t>(v[body] | v[body + 1] << 8 | v[body + 2] << 16 |
                                     static_cast<uint32_t>(v[body + 3]) << 24);
        bits = v[body + 4];
        const int channels = std::max<int>(1, v[body + 5]);
        const int codec = v[body + 6] | v[body + 7] << 8;
        if (codec != 0 && codec != 4)
          throw VoiceError("block at byte " + std::to_string(at) + " uses codec " + std::to_string(codec));
        // One step covers a sample of every channel, and the first channel's is the one kept:
        // 16-bit stereo steps 4 bytes and reads 2. Widths below 8 bits give a step of 0 and add
        // nothing.
        const size_t step = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);
        if (step)
          put((len - 12) / step, [&](size_t i) {
            const size_t s = body + 12 + i * step;
            return bits == 16 ? static_cast<int16_t>(v[s] | v[s + 1] << 8)
                              : static_cast<int16_t>((v[s] - 128) * 256);
          });
      }
      // Types without a branch, such as markers and text, are passed over by their length.
      at = body + len;
    }
    if (!store) out.rate_hz = rate;
  }
  return out;
}

}  // namespace media
