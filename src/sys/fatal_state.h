// State of the fatal-error path and the traps (sys/fatal.h), a member of Program.
#pragma once

#include "pc/memory.h"

namespace zolk {

struct FatalState {
  pc::FarPtr saved_divide_vector;
  pc::FarPtr message_buffer;  // where formatted text is handed to the console
};

}  // namespace zolk
