// State of the palette effects (anim/palette_fx.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct PaletteFxState {
  uint16_t cycling_enabled = 1;
  uint16_t cycle_countdown = 1;  // cycle_palette calls left until the next rotation
  pc::FarPtr fade_scratch;       // 768 bytes of static data, made at the first fade
};

}  // namespace zolk
