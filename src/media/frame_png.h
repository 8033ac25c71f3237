// A displayed frame as a PNG picture: 320 x 200 in the DAC's colours.
#pragma once

#include <string>

#include "pc/vga.h"

namespace media {

// Writes the frame's graphics picture (its 64000 indices through its DAC) as an 8-bit RGB PNG.
// Returns false, with a message in *error, when the file cannot be written.
bool write_frame_png(const std::string& path, const pc::Frame& frame, std::string* error = nullptr);

}  // namespace media
