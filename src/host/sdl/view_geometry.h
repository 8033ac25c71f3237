// Where the picture sits in the window (host/picture_rect.h: the largest 4:3 area that fits,
// centred) and how window points map onto it.
#pragma once

#include <cstdint>
#include <optional>

#include "host/picture_rect.h"

namespace host::sdl {

using host::picture_rect;
using host::Rect;

// The position of window point (x, y) within `picture` as fractions in [0, 1), or nothing
// when the point is outside the picture.
struct PicturePoint {
  double fx = 0, fy = 0;
};
std::optional<PicturePoint> picture_point(const Rect& picture, int x, int y);

// A fraction of the picture's width or height to a mouse driver coordinate in [lo, hi]:
// the picture's extent spans the driver's whole range.
int16_t driver_coordinate(double fraction, int16_t lo, int16_t hi);

// Sharp scaling: the whole-number factor the source is first enlarged by with nearest-pixel
// sampling (the rest is smoothed), for one axis.
int prescale_factor(int source, int destination);

// The window size for a picture scale: 320 x 240 times `scale` (the 4:3 shape of 320 x 200).
struct Size {
  int w = 0, h = 0;
};
Size window_size_for_scale(int scale);
// A comfortable starting scale for a desktop of `width` x `height`: the largest whole scale
// whose window fills at most about three quarters of it, at least 1, at most 4.
int comfortable_scale(int desktop_width, int desktop_height);
// The largest whole scale whose window fits a desktop of `width` x `height`, at least 1.
int largest_fitting_scale(int desktop_width, int desktop_height);

}  // namespace host::sdl
