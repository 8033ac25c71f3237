/*
 * Builds a VOC file by appending to one byte vector: the constructor lays down the header, and the
 * block methods add to it in call order. Each of them assembles its block's body and passes it to
 * raw_block, which puts the type and 24-bit length in front. They return the builder so that calls
 * chain, and finish hands out a copy of the bytes.
 */
#include "media/voc_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace media {

namespace {

// Twenty characters with the closing 1Ah; the string's own zero byte is not copied into the
// header.
constexpr char kSignature[] = "Creative Voice File\x1A";
constexpr uint16_t kVersion = 0x010A;
constexpr uint32_t kMaxBlockBytes = 0xFFFFFF;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// The byte stores 256 minus the sample period in whole microseconds, so most rates are
// approximated: 11025 Hz has a period of 90.7, rounded to 91, which gives 165 and really plays at
// 10989 Hz. The clamp keeps the result within 0..255.
uint8_t voc_time_constant(uint32_t rate_hz) {
  if (rate_hz == 0) throw std::invalid_argument("VOC: sample rate 0");
  const long period_us = std::lround(1e6 / rate_hz);
  return static_cast<uint8_t>(256 - std::clamp<long>(period_us, 1, 256));
}

// The divisor lies in 1..256, so no time constant divides by zero.
double voc_rate_hz(uint8_t time_constant) { return 1e6 / (256 - time_constant); }

VocBuilder::VocBuilder() {
  bytes_.assign(kSignature, kSignature + 20);
  put16(bytes_, static_cast<uint16_t>(kVocHeaderBytes));
  put16(bytes_, kVersion);
  // The check word is the version's complement plus 1234h, cut to 16 bits: 010Ah gives FEF5h, then
  // 1129h.
  put16(bytes_, static_cast<uint16_t>(~kVersion + 0x1234));
}

VocBuilder& VocBuilder::raw_block(uint8_t type, const std::vector<uint8_t>& data) {
  if (data.size() > kMaxBlockBytes) throw std::invalid_argument("VOC: block longer than 16 MiB");
  return raw_block(type, data, static_cast<uint32_t>(data.size()));
}

// Writes the low 24 bits of length_field as given, without comparing them with the data's size, so
// a block can declare a false length.
VocBuilder& VocBuilder::raw_block(uint8_t type, const std::vector<uint8_t>& data, uint32_t length_field) {
  bytes_.push_back(type);
  bytes_.push_back(static_cast<uint8_t>(length_field));
  bytes_.push_back(static_cast<uint8_t>(length_field >> 8));
  bytes_.push_back(static_cast<uint8_t>(length_field >> 16));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

// The time constant and pack bytes count towards the block's length, leaving room for FFFFFFh - 2
// samples.
VocBuilder& VocBuilder::sound(const std::vector<uint8_t>& samples, uint8_t time_constant, uint8_t pack) {
  std::vector<uint8_t> data{time_constant, pack};
  data.insert(data.end(), samples.begin(), samples.end());
  return raw_block(1, data);
}

VocBuilder& VocBuilder::continuation(const std::vector<uint8_t>& samples) { return raw_block(2, samples); }

VocBuilder& VocBuilder::silence(uint32_t samples, uint8_t time_constant) {
  if (samples == 0 || samples > 0x10000) throw std::invalid_argument("VOC: silence of 1..65536 samples");
  std::vector<uint8_t> data;
  // Stored minus one so that 65536 fits in 16 bits; a silence of 0 samples has no encoding and is
  // refused above.
  put16(data, static_cast<uint16_t>(samples - 1));
  data.push_back(time_constant);
  return raw_block(3, data);
}

VocBuilder& VocBuilder::marker(uint16_t number) {
  std::vector<uint8_t> data;
  put16(data, number);
  return raw_block(4, data);
}

VocBuilder& VocBuilder::text(const std::string& s) {
  std::vector<uint8_t> data(s.begin(), s.end());
  data.push_back(0);
  return raw_block(5, data);
}

VocBuilder& VocBuilder::repeat_start(uint16_t count) {
  std::vector<uint8_t> data;
  put16(data, count);
  return raw_block(6, data);
}

VocBuilder& VocBuilder::repeat_end() { return raw_block(7, {}); }

VocBuilder& VocBuilder::extended(uint16_t time_constant16, uint8_t pack, uint8_t mode) {
  std::vector<uint8_t> data;
  put16(data, time_constant16);
  data.push_back(pack);
  data.push_back(mode);
  return raw_block(8, data);
}

VocBuilder& VocBuilder::new_format(const std::vector<uint8_t>& samples, uint32_t rate_hz, uint8_t bits,
                                   uint8_t channels, uint16_t codec) {
  std::vector<uint8_t> data;
  put16(data, static_cast<uint16_t>(rate_hz));
  put16(data, static_cast<uint16_t>(rate_hz >> 16));
  data.push_back(bits);
  data.push_back(channels);
  put16(data, codec);
  // Four reserved bytes bring the fields before the samples to 12, the offset at which
  // read_voc_sound looks for them.
  data.insert(data.end(), 4, 0);
  data.insert(data.end(), samples.begin(), samples.end());
  return raw_block(9, data);
}

// Leaves the builder unchanged, so more blocks can be added and finish called again.
std::vector<uint8_t> VocBuilder::finish(bool terminate) const {
  std::vector<uint8_t> out = bytes_;
  if (terminate) out.push_back(0);
  return out;
}

std::vector<uint8_t> write_voc(const std::vector<uint8_t>& samples, uint32_t rate_hz) {
  return VocBuilder().sound(samples, voc_time_constant(rate_hz)).finish();
}

}  // namespace media
