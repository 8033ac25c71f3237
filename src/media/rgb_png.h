// Any true-colour picture as a PNG file (the front-end's screenshots of text and graphics).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// Writes `width` x `height` pixels given as 0x00RRGGBB, row by row, as an 8-bit RGB PNG.
// Written through write_output_file; returns false, with a message in *error, when the file
// cannot be written.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                   std::string* error = nullptr);

}  // namespace media
