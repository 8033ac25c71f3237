// State of the title screen (app/title.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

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

}  // namespace zolk
