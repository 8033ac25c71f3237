/*
 * Generates the benchmarks' picture as three horizontal bands of different texture, from
 * arithmetic and a fixed seed, so the same size gives the same pixels in every run.
 */
#include "bench/bench_support.h"

namespace bench {

media::IndexedImage natural_image(uint16_t width, uint16_t height) {
  media::IndexedImage img(width, height);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint32_t v;
      // At 320 x 200 the bands start at rows 0, 66 and 133.
      if (y < height / 3) v = 16 + (x + y) / 12;                           // sky: a slow gradient
      else if (y < 2 * height / 3) v = 100 + ((x / 20 + y / 16) % 4) * 8;  // blocks of colour
      else v = 200 + ((noise >> 16) % 6);                                  // ground: fine noise
      img.at(x, y) = static_cast<uint8_t>(v);
    }
  return img;
}

}  // namespace bench
