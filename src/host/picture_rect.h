// Where the picture sits in an output of any size: the largest 4:3 area that fits, centred,
// with black bars around it, as a CRT showed 320 x 200 (and 80 x 25 text) on a 4:3 tube.
// The window, the page and the video recordings place the picture the same way, and map a
// point of the output onto the mouse driver's range the same way.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The 4:3 picture area in an output of `width` x `height` pixels.
Rect picture_rect(int width, int height);

// The position of output point (x, y) within `picture` as fractions in [0, 1), or nothing
// when the point is outside the picture.
struct PicturePoint {
  double fx = 0, fy = 0;
};
std::optional<PicturePoint> picture_point(const Rect& picture, int x, int y);

// A fraction of the picture's width or height to a mouse driver coordinate in [lo, hi]:
// the picture's extent spans the driver's whole range.
int16_t driver_coordinate(double fraction, int16_t lo, int16_t hi);

}  // namespace host
