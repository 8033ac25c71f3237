// Screen buffers: palette upload through the DAC ports, the OffscreenBuffer, and copying
// rectangles between 320-byte-wide buffers (the pointer and zoom erase).
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr uint16_t kScreenBytes = 64000;

// DAC entries first .. first + count - 1 := the 3 x count bytes at data, unmasked and
// without waiting for a retrace.
void set_palette(Program& p, uint16_t first, pc::FarPtr data, uint16_t count);
// All 64000 bytes of the OffscreenBuffer := 0.
void clear_offscreen(Program& p);
// Copies a width x height rectangle from (sx, sy) of src_segment to (dx, dy) of
// dest_segment; offsets are 16-bit and linear, and nothing at or past offset 64000 of either
// buffer is read or written.
void copy_rect(Program& p, uint16_t dest_segment, uint16_t src_segment, uint16_t sx, uint16_t sy,
               uint16_t width, uint16_t height, uint16_t dx, uint16_t dy);
// copy_rect from the OffscreenBuffer to video memory.
void restore_rect(Program& p, uint16_t sx, uint16_t sy, uint16_t width, uint16_t height, uint16_t dx,
                  uint16_t dy);

}  // namespace zolk
