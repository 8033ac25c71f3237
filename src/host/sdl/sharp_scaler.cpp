/*
 * Scales a picture in two passes, columns first and rows second. taps works out for one axis which
 * one or two source pixels make each output pixel, and scale keeps both sets of taps until a size
 * changes. wide_rows_ carries the first pass to the second, and blend mixes two colours where a
 * tap has a weight.
 */
#include "host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sdl/view_geometry.h"

namespace host::sdl {

namespace {

// Red and blue share one multiplication. The weights add up to 256, so the largest sum, 0xFF00FF *
// 256, still fits 32 bits; the masks drop the fractions.
uint32_t blend(uint32_t a, uint32_t b, uint32_t wb) {
  const uint32_t wa = 256 - wb;
  uint32_t rb = ((a & 0xFF00FF) * wa + (b & 0xFF00FF) * wb) >> 8;
  uint32_t g = ((a & 0x00FF00) * wa + (b & 0x00FF00) * wb) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int destination) {
  std::vector<Tap> out(static_cast<size_t>(std::max(destination, 0)));
  if (source <= 0 || destination <= 0) return out;
  const int p = prescale_factor(source, destination);
  const int enlarged = source * p;
  // With source 2, destination 3 and p = 2, the middle output pixel has q = 1.5: enlarged pixels 1
  // and 2, so source pixels 0 and 1 at weight 128. The outer two fall inside one source pixel and
  // stay pure.
  for (int o = 0; o < destination; ++o) {
    // Where the output pixel's centre falls in the enlarged picture, between two of its pixels.
    double q = (o + 0.5) * enlarged / destination - 0.5;
    double base = std::floor(q);
    int i0 = std::clamp(static_cast<int>(base), 0, enlarged - 1);
    int i1 = std::clamp(static_cast<int>(base) + 1, 0, enlarged - 1);
    auto weight = static_cast<uint32_t>(std::lround((q - base) * 256));
    Tap t{i0 / p, i1 / p, weight};
    if (t.a == t.b || t.weight == 0) t = {t.a, t.a, 0};
    // Rounding gives 256 when q is just below a whole number; the pixel is then b alone.
    if (t.weight >= 256) t = {t.b, t.b, 0};
    out[static_cast<size_t>(o)] = t;
  }
  return out;
}

void SharpScaler::scale(const Image& image, int width, int height, uint32_t* out, int pitch_pixels) {
  if (image.width != src_w_ || width != dst_w_) columns_ = taps(image.width, width);
  if (image.height != src_h_ || height != dst_h_) rows_ = taps(image.height, height);
  src_w_ = image.width;
  src_h_ = image.height;
  dst_w_ = width;
  dst_h_ = height;
  wide_rows_.resize(static_cast<size_t>(src_h_) * dst_w_);
  for (int r = 0; r < src_h_; ++r) {
    const uint32_t* src = &image.pixels[static_cast<size_t>(r) * src_w_];
    uint32_t* wide = &wide_rows_[static_cast<size_t>(r) * dst_w_];
    for (int x = 0; x < dst_w_; ++x) {
      const Tap& t = columns_[static_cast<size_t>(x)];
      wide[x] = t.weight ? blend(src[t.a], src[t.b], t.weight) : src[t.a];
    }
  }
  for (int y = 0; y < dst_h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    uint32_t* dst = out + static_cast<size_t>(y) * pitch_pixels;
    const uint32_t* a = &wide_rows_[static_cast<size_t>(t.a) * dst_w_];
    if (!t.weight) {
      std::memcpy(dst, a, static_cast<size_t>(dst_w_) * 4);
      continue;
    }
    const uint32_t* b = &wide_rows_[static_cast<size_t>(t.b) * dst_w_];
    for (int x = 0; x < dst_w_; ++x) dst[x] = blend(a[x], b[x], t.weight);
  }
}

}  // namespace host::sdl
