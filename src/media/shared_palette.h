// Images with palettes of their own (as image editors and ImageMagick write each frame) put
// onto one palette, since an animation or a sprite sheet is shown in a single palette.
//
// Colours are compared as the DAC shows them (6 bits a channel). When every colour an image
// uses is at the same index in all of them, indices are kept as they are. Otherwise the union
// of the colours is laid out anew: a colour keeps the index it has where it is first used
// (frame by frame, index by index) when that entry is still free, else takes the lowest free
// one; entry 0 is kept for black, the colour the program clears the screen with (and shows
// entry 0 as at the title's first showing). Past 256 colours the union is reduced by median cut (boxes split at the weighted median
// of their widest channel, the box with the widest channel first, until there are 256; each
// colour then drawn with the nearest entry, the lower index on a tie), or refused.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/indexed_image.h"

namespace media {

struct PaletteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PaletteSource {
  const IndexedImage* image;
  const DacPalette* palette;
  std::string name;  // for messages
};

struct SharedPalette {
  DacPalette palette{};
  std::vector<IndexedImage> images;    // in the shared palette's indices
  size_t colours = 0;                  // distinct colours the sources use
  bool kept_indices = false;           // the sources agreed: nothing was remapped
  size_t approximated = 0;             // colours drawn with another (reduction or `onto`)
  std::optional<uint8_t> transparent;  // index of the transparent pixels in `images`
  // Sources whose pixels lie in the reserved entries (as laid out), with how many pixels.
  std::vector<std::pair<std::string, size_t>> in_reserved;
};

struct ShareOptions {
  bool exact = false;  // refuse, naming the source, rather than approximate
  // Pixels of this index in a source are transparent: they are kept out of the colours and
  // get an index of their own that no colour uses.
  std::optional<uint8_t> transparent;
  // Map onto this palette instead of making one: a colour goes to the entry of its own index
  // when that holds it, else to the first entry holding it, else (unless exact) the nearest.
  const DacPalette* onto = nullptr;
  // Entries the program animates or overrides (colour cycling, the title's grey ramps): a
  // colour goes there only from a source that has it at that very index; the layout never
  // moves another colour in, and keeps the first source's (or `onto`'s) colours there.
  std::array<bool, 256> reserved{};
};

SharedPalette share_palette(const std::vector<PaletteSource>& sources, const ShareOptions& options = {});

}  // namespace media
