// State of the PIC pictures (gfx/picture.h), a member of Program.
#pragma once

#include "pc/memory.h"

namespace zolk {

struct PictureState {
  pc::FarPtr grey_ramps;  // 24 bytes of static data, made at first use
};

}  // namespace zolk
