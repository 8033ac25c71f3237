// State of the expanded memory services (data/ems.h), a member of Program.
#pragma once

#include <cstdint>

namespace zolk {

struct EmsState {
  uint8_t ems_present = 0;  // 1 once ems_detect has found a working driver
  uint16_t ems_frame = 0;   // segment of the 64 KiB page frame; physical page k at k * 16 KiB
};

}  // namespace zolk
