#include "host/sdl/presenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::sdl {
namespace {

std::vector<uint32_t> read_back(Presenter& p, int& w, int& h) { return p.read_pixels(w, h); }

// A graphics frame: left half DAC entry 1 (pure red), right half entry 2 (pure blue), and a
// one-pixel white dot at (100, 50).
pc::Frame halves_frame() {
  pc::Frame f;
  f.text = false;
  f.mode = 0x13;
  f.dac[1 * 3] = 63;
  f.dac[2 * 3 + 2] = 63;
  f.dac[3 * 3] = f.dac[3 * 3 + 1] = f.dac[3 * 3 + 2] = 63;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) f.pixels[y * 320 + x] = x < 160 ? 1 : 2;
  f.pixels[50 * 320 + 100] = 3;
  return f;
}

TEST(Presenter, AFrameFillsTheFourToThreeWindowInItsDacColours) {
  Presenter p({.scale = 3});  // 960 x 720: 3 x 3.6 window pixels per picture pixel
  p.show(halves_frame());
  int w = 0, h = 0;
  auto px = read_back(p, w, h);
  ASSERT_EQ(w, 960);
  ASSERT_EQ(h, 720);
  EXPECT_EQ(px[360 * 960 + 100], 0xFF0000u);
  EXPECT_EQ(px[360 * 960 + 860], 0x0000FFu);
  EXPECT_EQ(px[0], 0xFF0000u);
  EXPECT_EQ(px[719 * 960 + 959], 0x0000FFu);
  // The dot covers window columns 300..302 crisply (whole-factor enlargement across) and
  // rows around 50 * 3.6 = 180..183.
  for (int x = 300; x <= 302; ++x) EXPECT_EQ(px[181 * 960 + x], 0xFFFFFFu) << x;
  EXPECT_EQ(px[181 * 960 + 299], 0xFF0000u);
  EXPECT_EQ(px[181 * 960 + 303], 0xFF0000u);
  EXPECT_EQ(px[176 * 960 + 301], 0xFF0000u);
  EXPECT_EQ(px[187 * 960 + 301], 0xFF0000u);
  EXPECT_EQ(p.frames_drawn(), 1u);
}

TEST(Presenter, AWideWindowHasBlackBarsBesideThePicture) {
  Presenter p({.scale = 1});
  SDL_SetWindowSize(p.window(), 640, 240);
  p.show(halves_frame());
  int w = 0, h = 0;
  auto px = read_back(p, w, h);
  ASSERT_EQ(w, 640);
  Rect pic = p.picture_in_output();
  EXPECT_EQ(pic, (Rect{160, 0, 320, 240}));
  EXPECT_EQ(px[120 * 640 + 159], 0u);
  EXPECT_EQ(px[120 * 640 + 160], 0xFF0000u);
  EXPECT_EQ(px[120 * 640 + 479], 0x0000FFu);
  EXPECT_EQ(px[120 * 640 + 480], 0u);
}

TEST(Presenter, AnUnchangedFrameIsNotDrawnAgain) {
  Presenter p({.scale = 1});
  pc::Frame f = halves_frame();
  p.show(f);
  f.retrace = 99;
  p.show(f);
  EXPECT_EQ(p.frames_drawn(), 1u);
  f.dac[1 * 3 + 1] = 63;  // entry 1 turns yellow
  p.show(f);
  EXPECT_EQ(p.frames_drawn(), 2u);
  EXPECT_EQ(p.image().at(0, 0), 0xFFFF00u);
}

TEST(Presenter, FramesFilledInPlaceAreComparedWithTheLastOneGiven) {
  // The incoming frame holds an older one when it is filled: red, then yellow, then yellow again
  // (filled over the red) must not be drawn, and red again must.
  Presenter p({.scale = 1});
  pc::Frame red = halves_frame(), yellow = red;
  yellow.dac[1 * 3 + 1] = 63;
  const struct {
    const pc::Frame& frame;
    uint64_t frames_drawn;
    uint32_t colour;
  } steps[] = {{red, 1, 0xFF0000u}, {yellow, 2, 0xFFFF00u}, {yellow, 2, 0xFFFF00u}, {red, 3, 0xFF0000u}};
  for (const auto& step : steps) {
    p.incoming() = step.frame;
    if (p.take_incoming()) p.show_waiting();
    EXPECT_EQ(p.frames_drawn(), step.frames_drawn);
    EXPECT_EQ(p.image().at(0, 0), step.colour);
    int w = 0, h = 0;
    EXPECT_EQ(p.read_pixels(w, h)[120 * 320 + 10], step.colour);
  }
}

TEST(Presenter, TextIsShownAtEightBySixteenPerCharacter) {
  Presenter p({.scale = 2});  // 640 x 480 for a 640 x 400 text picture
  pc::Frame f;
  f.text = true;
  f.mode = 3;
  f.dac = pc::vga_default_palette();
  f.cursor_visible = false;
  f.cells[0] = 0xDB;  // a full block in white on black at the top left
  f.cells[1] = 0x0F;
  p.show(f);
  EXPECT_EQ(p.image().width, 640);
  EXPECT_EQ(p.image().height, 400);
  int w = 0, h = 0;
  auto px = read_back(p, w, h);
  EXPECT_EQ(px[10 * 640 + 4], 0xFFFFFFu);
  EXPECT_EQ(px[10 * 640 + 12], 0u);
  EXPECT_EQ(px[30 * 640 + 4], 0u);  // row 16 of the text picture is 19.2 window rows down
}

}  // namespace
}  // namespace host::sdl
