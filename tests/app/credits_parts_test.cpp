// The credits' two building blocks on their own: an animated pass over a corner file without
// frames, and the rectangles a zoom erases at each of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/credits.h"
#include "data/loader.h"
#include "gfx/screen.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "pc/vga.h"
#include "support/program_fixture.h"

namespace zolk {
namespace {

using media::Bytes;
using testing_support::ProgramOnMachine;

class CreditsParts : public ::testing::Test {
 protected:
  CreditsParts() {
    env_.machine.int86(0x10, pc::Regs{.ax = 0x0013});
    offscreen_ = para_alloc(p(), kScreenBytes);
    p().screen.offscreen_segment = offscreen_.seg;
  }

  Program& p() { return env_.program; }
  pc::Memory& mem() { return env_.machine.memory(); }
  std::vector<uint8_t> screen() {
    std::vector<uint8_t> v(kScreenBytes);
    mem().copy_out(0xA0000u, v.data(), v.size());
    return v;
  }
  pc::FarPtr place(const Bytes& file) {
    pc::FarPtr block = para_alloc(p(), static_cast<uint32_t>(file.size()));
    mem().copy_in(block.linear(), file.data(), file.size());
    return block;
  }

  ProgramOnMachine env_;
  pc::FarPtr offscreen_;
};

TEST_F(CreditsParts, APassOverACornerFileWithoutFramesStillSetsUpAndAdvancesTheCorner) {
  media::DacPalette pal{};
  for (int i = 0; i < 768; ++i) pal[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 5) % 64);
  const pc::FarPtr corner = place(media::build_ani(pal, {}));
  const pc::FarPtr background =
      place(media::build_ani(pal, {media::encode_pksc(media::IndexedImage(320, 112, 9))}));
  mem().fill(0xA0000u, 0x33, kScreenBytes);
  const std::vector<uint8_t> before = screen();
  uint64_t retraces = 0;
  env_.machine.vga().add_retrace_listener([&retraces](const pc::Vga&) { ++retraces; });

  for (uint16_t start : {uint16_t{0}, uint16_t{3}}) {
    for (uint16_t palette_switch : {uint16_t{0}, uint16_t{1}}) {
      SCOPED_TRACE(testing::Message() << "corner " << start << ", switch " << palette_switch);
      set_palette(p(), 0, corner, 256);  // anything but the corner file's palette
      const pc::Palette768 dac_before = env_.machine.vga().dac();
      mem().fill(offscreen_.linear(), 0x55, kScreenBytes);
      p().credits.corner_index = start;
      const uint32_t free_before = p().rt.farcoreleft();

      credits_step(p(), corner, background, palette_switch);

      EXPECT_EQ(p().credits.corner_index, (start + 1) % 4);
      EXPECT_EQ(p().rt.farcoreleft(), free_before);  // the frame buffer was taken and released
      std::vector<uint8_t> off(kScreenBytes);
      mem().copy_out(offscreen_.linear(), off.data(), off.size());
      EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(screen(), before);
      if (palette_switch != 0) {
        EXPECT_TRUE(std::equal(pal.begin(), pal.end(), env_.machine.vga().dac().begin()));
      } else {
        EXPECT_EQ(env_.machine.vga().dac(), dac_before);
      }
    }
  }
  EXPECT_EQ(retraces, 0u);
}

// Every step puts the saved screen back over a rectangle of (w s / 35 + 1) x (h s / 35 + 1)
// at ((320 - w s / 35) >> 1, (176 - h s / 35) >> 1). The image here draws nothing, and the
// saved screen is given a colour of its own after each step's retrace, so that each step's
// rectangle shows in that colour at the next retrace.
TEST_F(CreditsParts, EachZoomStepErasesItsRectangleOnePixelWiderAndTaller) {
  struct Size {
    uint16_t w, h;
  };
  std::vector<std::vector<uint8_t>> shots;  // the screen at every retrace of the zoom
  env_.machine.vga().add_retrace_listener([&](const pc::Vga&) {
    shots.push_back(screen());
    // Shot 0 is the wait before the first step, shot s (1..34) step s's retrace; the hold's
    // retraces all give the last step's colour.
    const size_t k = shots.size() - 1;
    const auto colour = static_cast<uint8_t>(k < 35 ? 11 + k : 200);
    mem().fill(offscreen_.linear(), colour, kScreenBytes);
  });
  for (const Size size : {Size{20, 10}, Size{100, 24}, Size{37, 71}, Size{300, 176}}) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    media::PkscOptions invisible;
    invisible.transparent = 0;
    const pc::FarPtr image = place(media::encode_pksc(media::IndexedImage(size.w, size.h, 0), invisible));
    mem().fill(0xA0000u, 1, kScreenBytes);
    shots.clear();
    zoom_image(p(), image);
    ASSERT_EQ(shots.size(), 1u + 34u + 246u);
    const std::vector<uint8_t> after = screen();

    for (int s = 1; s <= 35; ++s) {
      SCOPED_TRACE(testing::Message() << "step " << s);
      const int sw = size.w * s / 35, sh = size.h * s / 35;
      const int x0 = (320 - sw) >> 1, y0 = (176 - sh) >> 1;
      const std::vector<uint8_t>& seen = s < 35 ? shots[static_cast<size_t>(s + 1)] : after;
      const auto colour = static_cast<uint8_t>(s < 35 ? 11 + s : 200);
      int count = 0, min_x = 320, max_x = -1, min_y = 200, max_y = -1;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          if (seen[static_cast<size_t>(y * 320 + x)] == colour) {
            ++count;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
          }
      ASSERT_EQ(count, (sw + 1) * (sh + 1));
      ASSERT_EQ(min_x, x0);
      ASSERT_EQ(max_x, x0 + sw);
      ASSERT_EQ(min_y, y0);
      ASSERT_EQ(max_y, y0 + sh);
    }
  }
}

}  // namespace
}  // namespace zolk
