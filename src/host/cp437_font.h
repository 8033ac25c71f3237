// An 8 x 16 font for the 256 characters of code page 437, of our own drawing, for text modes.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One glyph: 16 rows, bit 7 of a row is its leftmost pixel.
using Glyph = std::array<uint8_t, kGlyphHeight>;

// The glyph of CP437 character `c`.
const Glyph& cp437_glyph(uint8_t c);

}  // namespace host
