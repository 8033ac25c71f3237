// The credits: seven animated passes over the backdrop animation with the corner animation
// at one of the band's corners in turn, each followed by a credit text that grows from the
// middle of the screen, stays and vanishes; then the music fades and the program ends.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// Placement of the overlay frame at corner_index c: decode_frame's x, y and factors.
struct CornerPlacement {
  int16_t x, y, scale_num, scale_den;
};
inline constexpr CornerPlacement kCornerPlacements[4] = {
    {0, 32, 1, 1}, {319, 32, 1, -1}, {319, 143, -1, -1}, {0, 143, -1, 1}};

// One animated pass over all frames of the corner file.
void credits_step(Program& p, pc::FarPtr corner, pc::FarPtr background, uint16_t palette_switch);
// Grows the image from the middle of rows 0..175, holds it and erases it again.
void zoom_image(Program& p, pc::FarPtr image);
// Runs to the program's end, leaving the display in text mode 3.
void credits_sequence(Program& p);

}  // namespace zolk
