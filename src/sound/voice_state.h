// State of the speech driver calls (sound/voice.h), a member of Program.
#pragma once

#include "pc/memory.h"

namespace zolk {

struct VoiceState {
  pc::FarPtr voice_status;  // 16-bit word the driver keeps non-zero while output runs
};

}  // namespace zolk
