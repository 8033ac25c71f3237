// State of the screen buffers (gfx/screen.h), a member of Program.
#pragma once

#include <cstdint>

namespace zolk {

struct ScreenState {
  uint16_t offscreen_segment = 0;  // the OffscreenBuffer; set by the title screen
};

}  // namespace zolk
