// PKSC images: the run-length coded frames, pointers, labels and texts of the title
// sequence, their size query, the unclipped frame decoder, and sprite sheets.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

// Stores the image's width and height (header words at 6 and 8) at the two far addresses,
// or FFFFh into both when the image does not start with "PK" "SC" 07h.
void pksc_size(pc::Memory& m, pc::FarPtr image, pc::FarPtr width, pc::FarPtr height);

// Draws the image with its first pixel at (x, y) of the 64000-byte area at dest_segment:0.
// A negative scale_num flips top to bottom, a negative scale_den mirrors left to right; the
// magnitudes give the size |scale_num| / |scale_den|, which must be 1 or less. Reduced
// drawings land one row further in the drawing direction. Never clips; pixels whose offset
// falls outside the 64000 bytes are left unwritten, and decoding ends at the end of the
// image's segment.
void decode_frame(pc::Memory& m, pc::FarPtr image, uint16_t x, uint16_t y, int16_t scale_num,
                  int16_t scale_den, uint16_t dest_segment);

// Image i of a SpriteSheet loaded at sheet_segment:0 (entry i of its table of 16-bit offsets).
pc::FarPtr sheet_image(const pc::Memory& m, uint16_t sheet_segment, uint16_t index);

}  // namespace zolk
