// State of the music (sound/music.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct MusicState {
  uint16_t music_on = 0;
  pc::FarPtr redirector_chain;  // INT 21h vector found at start-up
  pc::FarPtr free_hook_chain;   // INT 21h vector in force when fx_unload begins
  pc::FarPtr file_redirector;   // addresses of the two INT 21h handlers
  pc::FarPtr free_hook;
};

}  // namespace zolk
