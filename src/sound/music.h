// Music: handing the song to the FX driver through a DOS-call redirector, start, stop,
// toggle, and removing the driver from memory.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

pc::FarPtr music_load(Program& p, pc::FarPtr name);
// The second half of music_load: the song image in p.served (on the heap) handed to the driver
// through the redirector, then freed; clears fx_present when the driver takes no song.
pc::FarPtr music_hand_over(Program& p, pc::FarPtr name);
void music_start(Program& p);
void music_stop(Program& p);
void music_toggle(Program& p);
void fx_unload(Program& p);
void redirector_save(Program& p);
void redirector_hook(Program& p);
void redirector_unhook(Program& p);

}  // namespace zolk
