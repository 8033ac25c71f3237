// A displayed frame as indices into a table of at most 256 true colours: mode 13h frames are
// their own 320 x 200 pixels and the DAC's colours; text frames are drawn as the window draws
// them (640 x 400 with the CP437 font) and their few colours numbered. Both encoders start
// from this, so a video shows exactly what the window shows, with exact colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/frame_image.h"
#include "pc/vga.h"

namespace host {

struct IndexedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> index;       // row by row
  std::array<uint32_t, 256> rgb{};  // 0x00RRGGBB
  int colours = 0;                  // entries of rgb in use
};

class FrameIndexer {
 public:
  // `frame` as an IndexedFrame in `out` (resized as needed).
  void index(const pc::Frame& frame, IndexedFrame& out);

 private:
  Image text_;
};

// Output column or row i of `out_size` taken from `source` pixels with nearest-neighbour
// sampling: the source pixel whose span holds the output pixel's centre.
std::vector<int> nearest_map(int source, int out_size);

}  // namespace host
