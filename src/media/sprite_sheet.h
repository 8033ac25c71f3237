// The two containers of PKSC images: the SpriteSheet (.gra: a table of 16-bit offsets, then
// the images) and the AniFile (.ani: a table of 32-bit offsets, the palette, the frames).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/indexed_image.h"

namespace media {

struct ContainerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// Table entry i is image i's offset from the file's first byte; the images follow the table
// in order. Throws ContainerError when there is no image or an image would end past the
// first 64 KiB, the most a sheet can address.
Bytes build_sprite_sheet(const std::vector<Bytes>& images);
// The images of a sheet built that way: the table's length is taken from its first entry
// (the table ends where the first image begins), and image i runs to the next entry or the
// file's end. Throws ContainerError, naming the entry, for a table that cannot be one.
std::vector<Bytes> read_sprite_sheet(const Bytes& sheet);

// N = frames + 2 table entries: entry 0 = 4 N (the palette), entries 1 .. N-2 the frames in
// display order, entry N-1 the file's length. Throws ContainerError for a frame that lies
// past what the table can address or larger than one segment.
Bytes build_ani(const DacPalette& palette, const std::vector<Bytes>& frames);

struct AniContents {
  DacPalette palette{};
  std::vector<Bytes> frames;
};
// Reads the table as the players do (N from the low 16 bits of entry 0 divided by 4); frame
// k runs to entry k + 1. Throws ContainerError for entries outside the file.
AniContents read_ani(const Bytes& ani);

}  // namespace media
