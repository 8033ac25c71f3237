// The title screen: the picture with a live pointer and three hot-spots. Hot-spot 1, Esc or
// 770 frames of one showing start the credits; hot-spots 2 and 3 run a showcase and bring the
// title back; a click anywhere else ends the program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr uint16_t kTitleFrameLimit = 770;

// Which hot-spot (1..3) lies under (x, y), or 0.
int title_hot_spot(int16_t x, int16_t y);

// Set-up, then the showings, until the program is to end (in text mode 3).
void title_screen(Program& p);

// Rows 32..199 of the screen to colour 0.
void clear_show_area(Program& p);

}  // namespace zolk
