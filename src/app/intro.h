// The intro script: mode 13h, the song, the spoken introduction over the first animation's
// cycling picture, four animations with their own pacing, then the title screen. A key
// (other than 'm' or 'M') wherever the script polls skips the rest of the intro.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// Runs the intro, the title screen and, when chosen, the credits; returns in text mode 3.
void intro_script(Program& p);

// The speech loop's key poll: like poll_skip_key, but before a skip it stops the speech and
// releases its block.
void speech_key_poll(Program& p, pc::FarPtr speech);

// Rows 32..143 of the screen (the animation band) to colour 0.
void clear_anim_band(Program& p);

}  // namespace zolk
