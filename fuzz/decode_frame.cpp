// decode_frame over any image, placement and factor. Input: x, y, scale_num, scale_den and
// the image's offset in its segment (five 16-bit words), then the image's bytes.
//
// The image's segment around the image and the destination segment past its 64000 bytes are
// guard areas: the decoder may read its segment but must write only the destination.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gfx/pksc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::DecodeMemory s;
  fuzz::Params in(data, size);
  const uint16_t x = in.u16(), y = in.u16();
  const int16_t scale_num = in.i16(), scale_den = in.i16();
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
  guards.add(m, s.dest.linear() + 64000, 0x10000 - 64000, "the destination past 64000 bytes");

  zolk::decode_frame(m, {s.src.seg, offset}, x, y, scale_num, scale_den, s.dest.seg);
  guards.check(m);
  return 0;
}
