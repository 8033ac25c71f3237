// PIC encoder: a 320 x 200 indexed picture and its palette to a PicImage (FFh, the offset L
// of the pixel data, the palette compressed with the default code set and no header, then
// the pixels behind a code-set header of their own).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/indexed_image.h"

namespace media {

struct PicError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PicStreamOptions {
  // The code set: 4, 8 or 20 distinct byte values, code 1 first. With 4 codes only fills and
  // 16-bit-distance copies exist, with 8 also short copies and pair fills, with 20 also
  // copies adding a delta, reverse copies and both together.
  std::vector<uint8_t> codes;
  bool write_header = true;  // the palette block goes without one
};

// Compresses data into items (ending with the end item) by a cost-driven parse over fills,
// pair fills, forward, reverse and delta copies found by hashing. Throws PicError for a code
// set that is not 4, 8 or 20 distinct values, or data longer than 65535 bytes.
std::vector<uint8_t> encode_pic_stream(const std::vector<uint8_t>& data, const PicStreamOptions& options);

// The code set of the given size made of the byte values rarest in data.
std::vector<uint8_t> rarest_codes(const std::vector<uint8_t>& data, size_t count);

struct PicOptions {
  // 4, 8 or 20 codes for the pixels; 0 tries all three and keeps the smallest file.
  size_t code_count = 0;
};

// Throws PicError for a picture that is not 320 x 200, or whose palette block does not fit
// (L above 978).
std::vector<uint8_t> encode_pic(const IndexedImage& image, const DacPalette& palette,
                                const PicOptions& options = {});

}  // namespace media
