// An image of palette indices, row by row, and the 6-bit DAC palette that goes with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

struct IndexedImage {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row

  IndexedImage() = default;
  IndexedImage(uint16_t w, uint16_t h, uint8_t fill = 0) : width(w), height(h), pixels(size_t{w} * h, fill) {}
  uint8_t at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
  uint8_t& at(uint32_t x, uint32_t y) { return pixels[size_t{y} * width + x]; }
  bool operator==(const IndexedImage&) const = default;
};

// 256 entries of red, green, blue, each 0..63.
using DacPalette = std::array<uint8_t, 768>;

// 8-bit colour channel to the DAC's 6 bits and back; dac_to_8bit(to_dac(v)) keeps the top six
// bits of v, and to_dac(dac_to_8bit(d)) == d for every d in 0..63.
constexpr uint8_t to_dac(uint8_t v8) { return static_cast<uint8_t>(v8 >> 2); }
constexpr uint8_t dac_to_8bit(uint8_t v6) {
  return static_cast<uint8_t>(((v6 & 0x3F) << 2) | ((v6 & 0x3F) >> 4));
}

}  // namespace media
