#include "host/picture_rect.h"

#include <algorithm>
#include <cstdint>

namespace host {

Rect picture_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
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

}  // namespace host
