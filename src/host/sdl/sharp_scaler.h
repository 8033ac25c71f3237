// Sharp scaling on the processor: the result of enlarging a picture by whole factors with
// nearest-pixel sampling and then smoothly to the final size, computed directly. Inside a source
// pixel the colour is pure; only where two source pixels meet is a seam of about one output pixel blended, so
// pixels look crisp and even at any size (320 x 200 at 4:3 needs 1.2 times as many rows as
// columns). Cheap enough for every retrace without a graphics card.
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame_image.h"

namespace host::sdl {

class SharpScaler {
 public:
  // One output pixel along an axis: source pixels a and b, and b's weight 0..256.
  struct Tap {
    int a, b;
    uint32_t weight;
  };
  // The taps of `destination` output pixels taken from `source` pixels.
  static std::vector<Tap> taps(int source, int destination);

  // Scales `image` to `width` x `height` into `out` (rows `pitch_pixels` apart), 0x00RRGGBB.
  void scale(const Image& image, int width, int height, uint32_t* out, int pitch_pixels);

 private:
  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  std::vector<Tap> columns_, rows_;
  std::vector<uint32_t> wide_rows_;  // every source row at the output width
};

}  // namespace host::sdl
