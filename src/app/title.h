// The title screen: the picture with a live pointer and three hot-spots. Hot-spot 1, Esc or
// 770 frames of one showing start the credits; hot-spots 2 and 3 run a showcase and bring the
// title back; a click anywhere else ends the program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

struct TitleState {
  pc::FarPtr title_palette;  // 768 bytes in the data segment
  pc::FarPtr corner_anim;    // introgra/v2intro6.ani
  pc::FarPtr backdrop_anim;  // introgra/v2intro7.ani
  pc::FarPtr ptr_sheet;      // introgra/introptr.gra: pointer images 0, 1, 2
  pc::FarPtr lbs_sheet;      // introgra/introlbs.gra
  pc::FarPtr adg_sheet;      // introgra/introadg.gra
  pc::FarPtr offscreen;      // the OffscreenBuffer
  uint16_t title_first_showing = 1;
  uint16_t title_frames = 0;
  int16_t px = 0, py = 0;  // where the pointer image was last drawn
};

inline constexpr uint16_t kTitleFrameLimit = 770;

// Which hot-spot (1..3) lies under (x, y), or 0.
int title_hot_spot(int16_t x, int16_t y);

// Set-up, then the showings, until the program is to end (in text mode 3).
void title_screen(Program& p);

// Rows 32..199 of the screen to colour 0.
void clear_show_area(Program& p);

}  // namespace zolk
