/*
 * Fits a centred 4:3 rectangle into an output, turns a point in it into fractions, and scales a
 * fraction to the mouse range. All three steps use the same rectangle, so pointer and picture
 * agree.
 */
#include "host/picture_rect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {

Rect picture_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  // For 1920 x 1080, 5760 >= 4320 holds, so w is 4321 / 3 = 1440 and x is 240.
  if (int64_t{width} * 3 >= int64_t{height} * 4) {  // wider than 4:3: bars left and right
    r.h = height;
    r.w = static_cast<int>((int64_t{height} * 4 + 1) / 3);
  } else {  // taller: bars above and below
    r.w = width;
    r.h = static_cast<int>((int64_t{width} * 3 + 2) / 4);
  }
  r.w = std::min(r.w, width);
  r.h = std::min(r.h, height);
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

std::optional<PicturePoint> picture_point(const Rect& picture, int x, int y) {
  if (picture.w <= 0 || picture.h <= 0) return std::nullopt;
  if (x < picture.x || y < picture.y || x >= picture.x + picture.w || y >= picture.y + picture.h)
    return std::nullopt;
  // The half takes the pixel's centre.
  return PicturePoint{(x - picture.x + 0.5) / picture.w, (y - picture.y + 0.5) / picture.h};
}

int16_t driver_coordinate(double fraction, int16_t lo, int16_t hi) {
  if (hi < lo) std::swap(lo, hi);
  // The + 1 gives each coordinate an equal share; a fraction of 1.0 would land on hi + 1, hence
  // the final clamp.
  double span = static_cast<double>(hi) - lo + 1;
  auto v = static_cast<int32_t>(std::floor(lo + std::clamp(fraction, 0.0, 1.0) * span));
  return static_cast<int16_t>(std::clamp<int32_t>(v, lo, hi));
}

}  // namespace host
