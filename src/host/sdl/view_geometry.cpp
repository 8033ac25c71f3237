/*
 * Finds the desktop scales by trying successive sizes from window_size_for_scale, so the window's
 * shape is set in one place.
 */
#include "host/sdl/view_geometry.h"

#include <algorithm>

namespace host::sdl {

Size window_size_for_scale(int scale) {
  scale = std::max(1, scale);
  return {320 * scale, 240 * scale};
}

int comfortable_scale(int desktop_width, int desktop_height) {
  int scale = 1;
  for (int s = 2; s <= 4; ++s) {
    Size size = window_size_for_scale(s);
    // On 1920 x 1080, 3 passes (2880 <= 3240) and 4 fails (3840 > 3240).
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
