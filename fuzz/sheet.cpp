// Sprite sheets as the title screen and the credits index them: the input is the .gra file,
// loaded whole at offset 0 of a block. Images 0..7 are taken by their table entries; each is
// drawn as the pointer (clipped to the screen, at the screen's corners and middle) and zoomed
// in 35 steps as the labels are, centred by the size its header states.
//
// Guards: the sheet's segment past the file (end opcodes, as the images there are read), video
// memory past 64000 bytes, and the first KiB of memory (where a machine has its interrupt
// vectors).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gfx/pksc.h"
#include "gfx/sprite.h"

namespace {

constexpr uint16_t kVideo = 0xA000;
constexpr int16_t kZoomSteps = 35;
// Steps of the zoom drawn per image: the same loop at every factor, so a spread suffices.
constexpr int16_t kZoomStepsDrawn[] = {1, 2, 3, 5, 7, 12, 17, 24, 34, 35};

void zoom(pc::Memory& m, pc::FarPtr image, pc::FarPtr size_out) {
  zolk::pksc_size(m, image, size_out, size_out + 2);
  const auto w = static_cast<int16_t>(m.read16(size_out));
  const auto h = static_cast<int16_t>(m.read16(size_out + 2));
  for (int16_t step : kZoomStepsDrawn) {
    const auto sw = static_cast<int16_t>(static_cast<int16_t>(w * step) / kZoomSteps);
    const auto sh = static_cast<int16_t>(static_cast<int16_t>(h * step) / kZoomSteps);
    zolk::decode_frame(m, image, static_cast<uint16_t>((320 - sw) >> 1),
                       static_cast<uint16_t>((176 - sh) >> 1), step, kZoomSteps, kVideo);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The sheet in the source segment, the size words at the start of the destination segment.
  static fuzz::DecodeMemory s;
  pc::Memory& m = s.mem;
  const uint32_t file_bytes = size < 0x10000 ? static_cast<uint32_t>(size) : 0x10000;
  m.copy_in(s.src.linear(), data, file_bytes);
  fuzz::Guards guards;
  guards.add_filled(m, s.src.linear() + file_bytes, 0x10000 - file_bytes, 0x08,
                    "the sheet's segment past the file");
  guards.add(m, 0xA0000 + 64000, 0x10000 - 64000, "video memory past 64000 bytes");
  guards.add(m, 0, 0x400, "the first KiB of memory");

  const int16_t places[][2] = {{0, 0}, {160, 100}, {312, 192}, {-8, -8}, {319, 199}};
  for (uint16_t i = 0; i < 8; ++i) {
    const pc::FarPtr img = zolk::sheet_image(m, s.src.seg, i);
    for (const auto& at : places)
      zolk::draw_sprite(m, img, static_cast<uint16_t>(at[0]), static_cast<uint16_t>(at[1]), 1, 1, 0, 319, 0,
                        199, kVideo);
    zoom(m, img, s.dest);
  }
  guards.check(m);
  return 0;
}
