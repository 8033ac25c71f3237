// State of the whole-file loaders (data/loader.h), a member of Program.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

// A file image in a heap buffer, served to the music driver by the DOS-call redirector.
struct ServedFile {
  pc::FarPtr data;
  uint16_t length = 0;
  uint16_t position = 0;
};

}  // namespace zolk
