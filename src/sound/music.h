// Music: handing the song to the FX driver through a DOS-call redirector, start, stop,
// toggle, and removing the driver from memory.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

struct MusicState {
  uint16_t music_on = 0;
  pc::FarPtr redirector_chain;  // INT 21h vector found at start-up
  pc::FarPtr free_hook_chain;   // INT 21h vector in force when fx_unload begins
  pc::FarPtr file_redirector;   // addresses of the two INT 21h handlers
  pc::FarPtr free_hook;
};

pc::FarPtr music_load(Program& p, pc::FarPtr name);
void music_start(Program& p);
void music_stop(Program& p);
void music_toggle(Program& p);
void fx_unload(Program& p);
void redirector_save(Program& p);
void redirector_hook(Program& p);
void redirector_unhook(Program& p);

}  // namespace zolk
