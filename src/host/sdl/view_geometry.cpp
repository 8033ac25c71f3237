#include "host/sdl/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace host::sdl {

std::optional<PicturePoint> picture_point(const Rect& picture, int x, int y) {
  if (picture.w <= 0 || picture.h <= 0) return std::nullopt;
  if (x < picture.x || y < picture.y || x >= picture.x + picture.w || y >= picture.y + picture.h)
    return std::nullopt;
  return PicturePoint{(x - picture.x + 0.5) / picture.w, (y - picture.y + 0.5) / picture.h};
}

int16_t driver_coordinate(double fraction, int16_t lo, int16_t hi) {
  if (hi < lo) std::swap(lo, hi);
  double span = static_cast<double>(hi) - lo + 1;
  auto v = static_cast<int32_t>(std::floor(lo + std::clamp(fraction, 0.0, 1.0) * span));
  return static_cast<int16_t>(std::clamp<int32_t>(v, lo, hi));
}

int prescale_factor(int source, int destination) {
  if (source <= 0) return 1;
  return std::max(1, destination / source);
}

Size window_size_for_scale(int scale) {
  scale = std::max(1, scale);
  return {320 * scale, 240 * scale};
}

int comfortable_scale(int desktop_width, int desktop_height) {
  int scale = 1;
  for (int s = 2; s <= 4; ++s) {
    Size size = window_size_for_scale(s);
    if (size.w * 4 <= desktop_width * 3 && size.h * 4 <= desktop_height * 3) scale = s;
  }
  return scale;
}

int largest_fitting_scale(int desktop_width, int desktop_height) {
  int scale = 1;
  while (scale < 64) {
    Size next = window_size_for_scale(scale + 1);
    if (next.w > desktop_width || next.h > desktop_height) break;
    ++scale;
  }
  return scale;
}

}  // namespace host::sdl
