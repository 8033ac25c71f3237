// The pointer state kept from the mouse driver.
#pragma once

#include <cstdint>

namespace zolk {

struct MouseState {
  int16_t x = 0;
  int16_t y = 0;
  uint8_t buttons = 0;
  uint8_t pixel_units = 0;
};

}  // namespace zolk
