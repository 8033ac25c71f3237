// PIC pictures: a full-screen picture with its own palette, both compressed with escape
// codes; the decompressor, the decoder into a 64000-byte buffer, and show_picture.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr uint16_t kMaxPicPaletteOffset = 978;  // largest L of a PicImage
inline constexpr uint16_t kPicPaletteBytes = 768;
inline constexpr uint16_t kPicPaletteWorkOffset = 1000;  // where pic_decode unpacks the palette

// The fixed colours of DAC entries 248..255 (two grey ramps), shared with the title screen.
pc::FarPtr grey_ramps(Program& p);

// Unpacks the stream at src (code-set header, items, end item) to out; returns the number of
// bytes output. Reading stops at the end of src's segment, output at 64000 bytes or the end
// of out's segment, and at the first item the format forbids.
uint16_t pic_unpack(pc::Memory& m, pc::FarPtr src, pc::FarPtr out);

// Decodes the PicImage at pic into the 64000 bytes at dest and uploads its palette to the DAC.
// Returns 0, or -1 when byte 0 is not FFh or the picture's data is damaged (a copy reading
// before the start of the output, a forward copy with a distance below 2, output past 64000
// bytes or past 768 for the palette, a stream without an end item, L above 978).
int16_t pic_decode(Program& p, pc::FarPtr pic, pc::FarPtr dest);

// Loads the picture file `name` (a NUL-terminated path), decodes it into dest_segment:0, and
// sets DAC entries 248..255 to the grey ramps and entry 0 to black at the next retrace.
// Ends the program on a missing or damaged file.
void show_picture(Program& p, pc::FarPtr name, uint16_t dest_segment);

}  // namespace zolk
