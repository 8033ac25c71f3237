// RIFF WAVE files of 16-bit PCM: the 44-byte header, and a whole file in memory. Uses no
// library, so the page saves its sound with it as zolktool does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

inline constexpr size_t kWavHeaderBytes = 44;

// The header of `data_bytes` bytes of interleaved 16-bit samples in `channels` channels.
std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t rate_hz, uint16_t channels, uint32_t data_bytes);

// The whole file of `frames` frames of `channels` interleaved samples. Throws std::length_error
// past the 4 GiB a RIFF file holds.
std::vector<uint8_t> wav_bytes(const int16_t* samples, size_t frames, uint16_t channels, uint32_t rate_hz);

// A 16-bit PCM mono WAV file's bytes.
inline std::vector<uint8_t> wav_mono_bytes(const std::vector<int16_t>& samples, uint32_t rate_hz) {
  return wav_bytes(samples.data(), samples.size(), 1, rate_hz);
}

}  // namespace media
