// Writes Creative Voice Files (.voc): the 26-byte header, then blocks, then the terminator.
// VocBuilder writes any block sequence (tests build damaged and unusual files with it);
// write_voc is the plain case of 8-bit unsigned mono samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

inline constexpr size_t kVocHeaderBytes = 26;

// Time constant of the sound data and silence blocks: 256 - 1000000 / rate, rounded.
uint8_t voc_time_constant(uint32_t rate_hz);
// The rate a time constant stands for, in Hz.
double voc_rate_hz(uint8_t time_constant);

class VocBuilder {
 public:
  VocBuilder();

  VocBuilder& sound(const std::vector<uint8_t>& samples, uint8_t time_constant, uint8_t pack = 0);
  VocBuilder& continuation(const std::vector<uint8_t>& samples);
  VocBuilder& silence(uint32_t samples, uint8_t time_constant);  // 1..65536 samples
  VocBuilder& marker(uint16_t number);
  VocBuilder& text(const std::string& s);
  VocBuilder& repeat_start(uint16_t count);  // count + 1 passes; FFFFh endless
  VocBuilder& repeat_end();
  VocBuilder& extended(uint16_t time_constant16, uint8_t pack, uint8_t mode);
  VocBuilder& new_format(const std::vector<uint8_t>& data, uint32_t rate_hz, uint8_t bits, uint8_t channels,
                         uint16_t codec);
  // Any block: type, then its bytes, with the 24-bit length of `data` (or `length_field`).
  VocBuilder& raw_block(uint8_t type, const std::vector<uint8_t>& data);
  VocBuilder& raw_block(uint8_t type, const std::vector<uint8_t>& data, uint32_t length_field);

  // The file with the terminator block appended (unless `terminate` is false).
  std::vector<uint8_t> finish(bool terminate = true) const;

 private:
  std::vector<uint8_t> bytes_;
};

// One sound data block of 8-bit unsigned mono samples at the time constant nearest rate_hz.
std::vector<uint8_t> write_voc(const std::vector<uint8_t>& samples, uint32_t rate_hz);

}  // namespace media
