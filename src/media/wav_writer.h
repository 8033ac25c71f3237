// Collects 16-bit stereo PCM and writes it as a RIFF WAVE file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace media {

struct WavBuffer {
  uint32_t rate_hz = 44100;
  std::vector<int16_t> samples;  // interleaved left, right

  void append(const int16_t* interleaved, size_t frames) {
    const size_t at = samples.size();
    samples.resize(at + frames * 2);
    std::memcpy(samples.data() + at, interleaved, frames * 2 * sizeof(int16_t));
  }
};

// The complete file: a 44-byte header, then the samples little-endian.
std::vector<uint8_t> wav_bytes(const WavBuffer& wav);
bool write_wav(const std::string& path, const WavBuffer& wav, std::string* error = nullptr);

}  // namespace media
