#include "gfx/keep_mask.h"

namespace zolk {

uint16_t gcd_u16(uint16_t a, uint16_t b) {
  while (b != 0) {
    uint16_t r = static_cast<uint16_t>(a % b);
    a = b;
    b = r;
  }
  return a;
}

void build_keep_mask(KeepMask& keep, uint16_t a, uint16_t b) {
  // Mark k evenly spaced entries per period: the kept ones when few are kept, else the
  // dropped ones.
  const bool mark_kept = 2 * a < b;
  const uint16_t k = mark_kept ? a : static_cast<uint16_t>(b - a);
  const uint8_t marked = mark_kept ? 1 : 0;
  keep.fill(mark_kept ? 0 : 1);
  const uint16_t q = static_cast<uint16_t>(b / k);
  for (uint16_t m = 0; m < k; ++m)
    for (uint32_t i = uint32_t{m} * q; i < kKeepMaskEntries; i += b) keep[i] = marked;
}

}  // namespace zolk
