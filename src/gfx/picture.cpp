/*
 * Turns a compressed picture file into pixels and a loaded DAC palette. show_picture loads the
 * file and hands it to pic_decode, which runs the decompressor twice over one destination buffer,
 * first for the palette, then for the pixels. Both passes go through unpack_at, which keeps reads
 * and writes inside their segments.
 */
#include "gfx/picture.h"

#include <algorithm>

#include "app/program.h"
#include "data/loader.h"
#include "gfx/pic_stream.h"
#include "gfx/screen.h"
#include "rt/runtime.h"
#include "sys/fatal.h"

namespace zolk {

namespace {

constexpr uint8_t kPicMagic = 0xFF;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint8_t kGreyRamps[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                                    0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};

// Bytes from a far pointer to the end of its segment.
uint32_t window_bytes(pc::FarPtr at) { return 0x10000u - at.off; }

pic::UnpackResult unpack_at(pc::Memory& m, pc::FarPtr src, uint32_t in_bytes, pc::FarPtr out,
                            uint32_t out_capacity) {
  // With src at offset FFF0h, at most 16 bytes are read, whatever in_bytes asks for.
  in_bytes = std::min(in_bytes, window_bytes(src));
  out_capacity = std::min(out_capacity, window_bytes(out));
  return pic::unpack(m.host(src.linear(), in_bytes), in_bytes, m.host(out.linear(), out_capacity),
                     out_capacity);
}

}  // namespace

pc::FarPtr grey_ramps(Program& p) {
  // A null pointer marks the table as not yet made; later calls return the same block.
  if (p.picture.grey_ramps.is_null()) {
    p.picture.grey_ramps = p.rt.static_alloc(sizeof kGreyRamps);
    p.mem().copy_in(p.picture.grey_ramps.linear(), kGreyRamps, sizeof kGreyRamps);
  }
  return p.picture.grey_ramps;
}

uint16_t pic_unpack(pc::Memory& m, pc::FarPtr src, pc::FarPtr out) {
  return static_cast<uint16_t>(unpack_at(m, src, window_bytes(src), out, kScreenBytes).out_bytes);
}

int16_t pic_decode(Program& p, pc::FarPtr pic, pc::FarPtr dest) {
  pc::Memory& m = p.mem();
  if (m.read8(pic) != kPicMagic) return -1;
  const uint16_t l = m.read16(pic + 1);
  if (l > kMaxPicPaletteOffset) return -1;
  // The palette block goes behind a copy of the default code-set header, so that the one
  // decompressor reads it; its output lands behind that input.
  const auto header = static_cast<uint16_t>(pic::kDefaultCodeSet.size());
  for (uint16_t i = 0; i < header; ++i) m.write8(dest + i, pic::kDefaultCodeSet[i]);
  // L counts from pic but the copy starts at pic + 3: for L = 500 it takes bytes 3..502, the last
  // three from the pixel stream at pic + 500.
  for (uint16_t i = 0; i < l; ++i) m.write8(dest + header + i, m.read8(pic + 3 + i));
  const pc::FarPtr palette = dest + kPicPaletteWorkOffset;
  if (!unpack_at(m, dest, uint32_t{header} + l, palette, kPicPaletteBytes).ended) return -1;
  // Must precede the pixel pass, which overwrites the work area at dest + 1000. A damaged pixel
  // stream therefore returns -1 with the new palette already loaded.
  set_palette(p, 0, palette, 256);
  if (!unpack_at(m, pic + l, window_bytes(pic + l), dest, kScreenBytes).ended) return -1;
  return 0;
}

void show_picture(Program& p, pc::FarPtr name, uint16_t dest_segment) {
  const pc::FarPtr block = load_file_small(p, name);
  if (pic_decode(p, block, {dest_segment, 0}) == -1) fail_file_damaged(p, p.mem().read_cstr(name));
  para_free(p, block);
  // Falls through at once when a retrace is already under way.
  while ((p.in8(kInputStatus) & kRetraceBit) == 0) {
  }
  set_palette(p, 248, grey_ramps(p), 8);
  p.out8(0x3C8, 0);
  for (int i = 0; i < 3; ++i) p.out8(0x3C9, 0);
}

}  // namespace zolk
