// The pointer as the mouse driver reports it: MouseState (input/pointer_state.h), written by
// the driver's event handler at interrupt level and read directly by the title screen; placing
// the pointer and limiting its range, in character cells (driver units / 8) or in pixels
// (driver units).
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// Events the pointer asks the driver for: movement, left and right press and release.
inline constexpr uint16_t kPointerEventMask = 0x1F;

void pointer_startup(Program& p);
void pointer_shutdown(Program& p);
// The handler the driver calls: AX = event mask, BX = buttons, CX = x, DX = y (driver units).
void pointer_event(Program& p, uint16_t mask, uint16_t buttons, uint16_t x, uint16_t y);
void pointer_set_callback(Program& p, pc::FarPtr procedure);
void track_left_button(Program& p, uint16_t mask, uint16_t buttons, int16_t x, int16_t y);
// The start-up work of priority 100: track_left_button becomes the event callback.
void pointer_install_callback(Program& p);
void pointer_set_pos(Program& p, int16_t x, int16_t y);
void pointer_set_range(Program& p, int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max);

}  // namespace zolk
