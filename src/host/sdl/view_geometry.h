// The window's sizes and scaling. Where the picture sits in it and how window points map onto
// it is shared with the other front-ends: host/picture_rect.h.
#pragma once

#include "host/picture_rect.h"

namespace host::sdl {

using host::driver_coordinate;
using host::picture_point;
using host::picture_rect;
using host::PicturePoint;
using host::Rect;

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
