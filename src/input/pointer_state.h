// State of the pointer (input/pointer.h), members of Program: what the mouse driver's event
// handler last reported, and the pointer's driver, range and callback.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct MouseState {
  int16_t x = 0;
  int16_t y = 0;
  uint8_t buttons = 0;      // bit 0 left, bit 1 right, bit 2 middle
  uint8_t pixel_units = 0;  // 0: driver units / 8; non-zero: driver units as they are
};

struct PointerLimits {
  int16_t x_min = 0;
  int16_t y_min = 0;
  int16_t x_max = 319;
  int16_t y_max = 199;
};

struct PointerState {
  uint8_t pointer_driver_present = 0;
  uint16_t left_held = 0;
  PointerLimits limits;
  pc::FarPtr event_callback;  // far procedure (AX mask, BX buttons, CX x, DX y)
  // Far addresses of the program's two routines the driver and the callback pointer reach.
  pc::FarPtr event_handler;
  pc::FarPtr track_left_button_routine;
};

}  // namespace zolk
