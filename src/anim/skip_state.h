// State of the skip (anim/skip.h), a member of Program.
#pragma once

#include <cstdint>

namespace zolk {

struct SkipState {
  uint32_t armed = 0;  // token of the place a skip resumes at; 0 while none is armed
  uint32_t last_token = 0;
};

}  // namespace zolk
