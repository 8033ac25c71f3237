// Digitised speech through the CT-VOICE driver, a code segment of the program called by
// function number in BX.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// Far call to the driver with BX = function, AX = argument, ES:DI = address; returns AX.
uint16_t voice_driver(Program& p, uint16_t function, uint16_t ax = 0, pc::FarPtr es_di = {});
void voice_init(Program& p);
void voice_play(Program& p, pc::FarPtr data);
void voice_stop(Program& p);
void voice_shutdown(Program& p);
uint16_t voice_status(Program& p);

}  // namespace zolk
