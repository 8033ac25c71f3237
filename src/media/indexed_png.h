// Indexed (palette) PNG files: pixels as palette indices, colours as 6-bit DAC values.
#pragma once

#include <string>

#include "media/indexed_image.h"

namespace media {

struct PalettedImage {
  IndexedImage image;
  DacPalette palette{};  // 8-bit PNG colours as 6-bit values (top six bits); unused entries 0
  uint16_t palette_entries = 0;
};

// The largest picture a command takes; the header is checked against it before any pixel is
// read or any memory set aside for them.
struct PngLimits {
  uint32_t max_width = 320;
  uint32_t max_height = 200;
};

// Reads a palette PNG of bit depth 1, 2, 4 or 8, or a true-colour or grey one (with or without
// alpha) as indices: its colours as the DAC shows them numbered in the order they first
// appear, from 0 (from 1 with alpha, fully transparent pixels being index 0), leaving out
// entries 246..255, which the program animates or overrides. Returns false, with the reason
// in *error, for a file that cannot be read, is not a PNG, is larger than `limits` or holds
// more colours than that numbering leaves room for.
bool read_indexed_png(const std::string& path, PalettedImage* out, std::string* error, PngLimits limits = {});

// Writes an 8-bit palette PNG with all 256 entries (6-bit values made 8-bit as the display
// does), through write_output_file. Returns false, with the reason in *error, when the file
// cannot be written.
bool write_indexed_png(const std::string& path, const IndexedImage& image, const DacPalette& palette,
                       std::string* error);

}  // namespace media
