// Sprite drawing: a PKSC image drawn like decode_frame, clipped to a rectangle.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

// Draws the image as decode_frame would (same position, flip, mirror and reduction), but
// writes only columns left..right and rows top..bottom (inclusive) of dest_segment:0; rows
// outside are stepped over by their length. The rectangle must lie within 320 x 200.
void draw_sprite(pc::Memory& m, pc::FarPtr image, uint16_t x, uint16_t y, int16_t scale_num,
                 int16_t scale_den, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom,
                 uint16_t dest_segment);

}  // namespace zolk
