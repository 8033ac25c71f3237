// State of the FX music driver calls (sound/fx.h), a member of Program.
#pragma once

#include <cstdint>

namespace zolk {

struct FxState {
  uint16_t fx_present = 0;
};

}  // namespace zolk
