// Where the picture sits in an output of any size: the largest 4:3 area that fits, centred,
// with black bars around it, as a CRT showed 320 x 200 (and 80 x 25 text) on a 4:3 tube.
// The window and the video recordings place the picture the same way.
#pragma once

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The 4:3 picture area in an output of `width` x `height` pixels.
Rect picture_rect(int width, int height);

}  // namespace host
