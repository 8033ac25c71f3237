// draw_sprite over any image, placement, factor and clip rectangle inside the screen. Input:
// x, y, scale_num, scale_den, left, width, top, height of the rectangle and the image's
// offset in its segment (nine 16-bit words), then the image's bytes.
//
// Guards: the image's segment around the image, the destination past its 64000 bytes, and
// every pixel of the destination outside the clip rectangle.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gfx/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::DecodeMemory s;
  fuzz::Params in(data, size);
  const uint16_t x = in.u16(), y = in.u16();
  const int16_t scale_num = in.i16(), scale_den = in.i16();
  const auto left = static_cast<uint16_t>(in.u16() % 320);
  const auto right = static_cast<uint16_t>(left + in.u16() % (320 - left));
  const auto top = static_cast<uint16_t>(in.u16() % 200);
  const auto bottom = static_cast<uint16_t>(top + in.u16() % (200 - top));
  const uint16_t placement = in.u16();
  const size_t image_bytes = in.rest_size() < 0x10000 ? in.rest_size() : 0x10000;
  const auto offset = static_cast<uint16_t>(placement % (0x10000 - image_bytes + 1));

  pc::Memory& m = s.mem;
  fuzz::Guards guards;
  const uint32_t src = s.src.linear();
  guards.add(m, src, offset, "the image's segment before the image");
  m.copy_in(src + offset, in.rest(), image_bytes);
  guards.add_filled(m, src + offset + static_cast<uint32_t>(image_bytes),
                    0x10000 - offset - static_cast<uint32_t>(image_bytes), 0x08,
                    "the image's segment after the image");
  const uint32_t dest = s.dest.linear();
  guards.add(m, dest, uint32_t{top} * 320, "the rows above the clip rectangle");
  for (uint32_t row = top; row <= bottom; ++row) {
    guards.add(m, dest + row * 320, left, "the columns left of the clip rectangle");
    guards.add(m, dest + row * 320 + right + 1, 319u - right, "the columns right of the clip rectangle");
  }
  guards.add(m, dest + (bottom + 1u) * 320, 0x10000 - (bottom + 1u) * 320,
             "the rows below the clip rectangle and the destination past 64000 bytes");

  zolk::draw_sprite(m, {s.src.seg, offset}, x, y, scale_num, scale_den, left, right, top, bottom, s.dest.seg);
  guards.check(m);
  return 0;
}
