// State of the configuration variables (sys/config.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct ConfigVars {
  pc::FarPtr data;  // the whole file, in a heap buffer of exactly its length
  uint16_t length = 0;
  pc::FarPtr records;  // data + 1
};

}  // namespace zolk
