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
// Function 60h: the canonical form of the path src into the 128-byte buffer dest; 0 or -1.
int32_t dos_canonicalize(pc::Bus& bus, pc::FarPtr src, pc::FarPtr dest);
// Function 19h: the current drive (0 = A).
int32_t dos_current_drive(pc::Bus& bus);
// Function 47h: the current directory of drive (0 = current, 1 = A) into the 64-byte buffer
// dest, without drive and leading backslash; 0 or -1.
int32_t dos_current_directory(pc::Bus& bus, uint8_t drive, pc::FarPtr dest);
// Vectors through DOS functions 35h and 25h.
pc::FarPtr dos_get_vector(pc::Bus& bus, uint8_t n);
void dos_set_vector(pc::Bus& bus, uint8_t n, pc::FarPtr addr);

}  // namespace rt
