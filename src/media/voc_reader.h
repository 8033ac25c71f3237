// A Creative Voice File's sound read back: sound, continuation, silence, extended and
// new-format PCM blocks, as 16-bit mono samples. Uses no library, so the page reads speech with it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace media {

struct VoiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The 8-bit mono rates the card plays: time constants 256 - 1000000 / rate.
inline constexpr uint32_t kVoiceMinRateHz = 4000;
inline constexpr uint32_t kVoiceMaxRateHz = 23000;

struct VocSound {
  std::vector<int16_t> samples;  // mono
  uint32_t rate_hz = 0;          // of the first sound block
};
// At most an hour of sound at the first block's rate, and never more samples than an hour at
// the highest rate the card plays.
inline constexpr uint32_t kMaxVocSeconds = 3600;
inline constexpr uint64_t kMaxVocSamples = uint64_t{kMaxVocSeconds} * kVoiceMaxRateHz;
// Throws VoiceError for a file without the VOC signature, a block past the end, packed (ADPCM)
// data, which it does not expand, or more sound than the bound above.
VocSound read_voc_sound(const std::vector<uint8_t>& voc);

}  // namespace media
