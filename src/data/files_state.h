// State of the file layer (data/files.h), a member of Program.
#pragma once

#include <cstdint>

namespace zolk {

// The one open pack member.
struct FileLayer {
  uint32_t member_start = 0;
  uint32_t member_length = 0;
  int32_t member_remaining = 0;
};

}  // namespace zolk
