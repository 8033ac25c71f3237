// The C library's thin wrappers over DOS file handle calls (INT 21h).
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace rt {

// Each returns the DOS result, or -1 when DOS reports an error (carry set).
int32_t dos_open(pc::Bus& bus, pc::FarPtr name, uint8_t mode);
int32_t dos_close(pc::Bus& bus, uint16_t handle);
int32_t dos_read(pc::Bus& bus, uint16_t handle, pc::FarPtr buf, uint16_t count);
int32_t dos_write(pc::Bus& bus, uint16_t handle, pc::FarPtr buf, uint16_t count);
int32_t dos_seek(pc::Bus& bus, uint16_t handle, int32_t offset, uint8_t origin);
// Vectors through DOS functions 35h and 25h.
pc::FarPtr dos_get_vector(pc::Bus& bus, uint8_t n);
void dos_set_vector(pc::Bus& bus, uint8_t n, pc::FarPtr addr);

}  // namespace rt
