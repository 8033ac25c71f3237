// PKSC encoder: an indexed image to a PkscImage (header "PK" "SC" 07h 04h width height, then
// one row opcode per row with its runs, then 08h).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "media/indexed_image.h"

namespace media {

struct PkscError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr uint16_t kPkscMaxWidth = 320;
// The largest image a far pointer with a paragraph-aligned segment can address: every
// decoder walks an image within one 64 KiB segment.
inline constexpr uint32_t kPkscMaxBytes = 65520;

struct PkscOptions {
  // Pixels of this colour are not drawn (skip runs): sprites show the destination there.
  std::optional<uint8_t> transparent;
  // Delta mode: pixels equal to the previous frame's need not be drawn, since the frame is
  // drawn over its predecessor; they become skips, or join a neighbouring run where that is
  // shorter. Must have the image's size.
  const IndexedImage* previous = nullptr;
};

// Encodes the image with the fewest bytes per row (then the fewest runs): short or long
// copy, fill and skip runs chosen by an exact search over each row, skips at a row's end
// left out, 03h for rows of up to 255 data bytes and 04h above, and empty rows at the image's
// end left out. Throws PkscError for a width of 0 or above 320, a height of 0, a previous
// frame of another size, or a result above 65520 bytes.
std::vector<uint8_t> encode_pksc(const IndexedImage& image, const PkscOptions& options = {});

// Width and height from a PkscImage header ("PK" "SC" 07h n >= 4), or nothing.
std::optional<std::pair<uint16_t, uint16_t>> pksc_dimensions(const std::vector<uint8_t>& image);

}  // namespace media
