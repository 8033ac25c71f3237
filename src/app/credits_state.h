// State of the credits (app/credits.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct CreditsState {
  uint16_t corner_index = 0;  // corner of the next pass's overlay, 0..3
  pc::FarPtr txt_sheet;       // introgra/introtxt.gra
  pc::FarPtr crd_sheet;       // introgra/introcrd.gra
  pc::FarPtr zoom_size;       // two words: width and height asked of pksc_size
};

}  // namespace zolk
