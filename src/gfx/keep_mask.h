// The keep mask of reduced drawings: which source columns (or rows) a reduction a/b draws.
#pragma once

#include <array>
#include <cstdint>

namespace zolk {

inline constexpr uint16_t kKeepMaskEntries = 320;
inline constexpr uint16_t kMaxReducedDenominator = 200;

using KeepMask = std::array<uint8_t, kKeepMaskEntries>;

// Greatest common divisor by Euclid's remainders, unsigned 16-bit (gcd(a, 0) = a).
uint16_t gcd_u16(uint16_t a, uint16_t b);

// Builds the mask for the reduced fraction a/b, 0 < a < b <= 200: entry i is non-zero when
// source column (or row) i is drawn. Every window of b consecutive entries keeps exactly a.
// The mask repeats with period b, so the decoders index it with a counter taken modulo b and
// thereby extend it beyond its 320 entries to images of any size.
void build_keep_mask(KeepMask& keep, uint16_t a, uint16_t b);

}  // namespace zolk
