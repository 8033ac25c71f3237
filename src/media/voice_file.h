// Speech for the voice driver: any sound file libsndfile reads, mixed to mono and resampled
// with libsamplerate to a rate the card plays, as an 8-bit unsigned VOC; and a VOC's sound
// read back (sound, continuation, silence, extended and new-format PCM blocks).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

struct VoiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The 8-bit mono rates the card plays: time constants 256 - 1000000 / rate.
inline constexpr uint32_t kVoiceMinRateHz = 4000;
inline constexpr uint32_t kVoiceMaxRateHz = 23000;

struct VoiceEncoding {
  std::vector<uint8_t> voc;
  double rate_hz = 0;  // the rate the time constant stands for (10989 Hz for 11025)
  size_t samples = 0;
  double source_seconds = 0;  // the input's length
  uint32_t source_rate_hz = 0;
  int source_channels = 0;
};

// `file` is the input's bytes, `name` how messages call it. Throws VoiceError naming it for
// bytes libsndfile cannot read, no sound, a rate outside kVoiceMinRateHz..kVoiceMaxRateHz,
// or more sound than one VOC block holds (16 MiB), refused before it is resampled. The sound is
// read to its real end, whatever length the file declares.
VoiceEncoding encode_voice(const std::vector<uint8_t>& file, const std::string& name, uint32_t rate_hz);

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

// A 16-bit PCM mono WAV file's bytes, made by libsndfile.
std::vector<uint8_t> wav_mono_bytes(const std::vector<int16_t>& samples, uint32_t rate_hz);

}  // namespace media
