// Calls into the resident FX music driver at INT 64h.
#pragma once

#include <cstdint>

namespace zolk {

struct Program;

inline constexpr uint8_t kFxVector = 0x64;

void fx_detect(Program& p);
// AX = function, arguments in BX, CX, DX; returns BX.
uint16_t fx_call(Program& p, uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

}  // namespace zolk
