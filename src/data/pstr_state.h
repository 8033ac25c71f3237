// State of the Pascal-string toolkit (data/pstr.h), a member of Program.
#pragma once

#include "pc/memory.h"

namespace zolk {

// Work buffers of pstr_full_path (256 bytes each, allocated at first use).
struct PstrState {
  pc::FarPtr cstr_work;
  pc::FarPtr full_work;
};

}  // namespace zolk
