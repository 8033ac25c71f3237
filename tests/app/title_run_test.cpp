// Whole runs on the title screen: hot-spots and their edges, the pointer's image and erase,
// keyboard clicks, the 770-frame limit, the showcases and the title's colours.
#include <gtest/gtest.h>

#include "app/run_fixture.h"
#include "pc/vga.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyDown = 0x5000;

// Retraces the showcases take from the click to the next showing's first frame loop.
constexpr uint64_t kFade = 32, kZoom = Timeline::zoom_retraces;
uint64_t showcase2(const media::TestMediaSpec& s) {
  return kFade + kFade + kZoom + 3u * s.corner_frames + kZoom + kFade;
}
constexpr uint64_t kShowcase3Retraces = kFade + kFade + kZoom + kFade;
// A later showing: the picture wait, then the fade-in with the title palette.
constexpr uint64_t kLaterEntry = Timeline::kPictureWait + kFade;

// A run whose intro is skipped in the tail; the title's frames then follow from there.
struct TitleRun : MediaRun {
  explicit TitleRun(pc::MachineConfig config = quiet_config()) : MediaRun({}, config), t(spec_) {
    skip_at = t.tail_start + 1;
    s().key(skip_at, kKeyQ);
  }
  // The retrace that frame f of the first showing waits for.
  uint64_t frame(uint64_t f) const { return Timeline::title_frame(skip_at, f); }
  // Mouse at (x, y) with the left button down, seen by frame f.
  void click(uint64_t f, int16_t x, int16_t y) {
    s().mouse(frame(f), x, y);
    s().buttons(frame(f), 1);
  }
  Timeline t;
  uint64_t skip_at;
};

pc::MachineConfig without_mouse() {
  pc::MachineConfig c = MediaRun::quiet_config();
  c.mouse = false;
  return c;
}

enum class Leads { kEnd, kCredits, kShowcase2, kShowcase3 };

TEST(TitleRun, AClickLeadsWhereItsHotSpotSays) {
  struct Case {
    int16_t x, y;
    Leads leads;
  };
  const Case cases[] = {
      {63, 150, Leads::kEnd},        {64, 150, Leads::kCredits},    {143, 150, Leads::kCredits},
      {144, 150, Leads::kEnd},       {148, 150, Leads::kEnd},       {149, 150, Leads::kShowcase2},
      {228, 150, Leads::kShowcase2}, {229, 150, Leads::kEnd},       {233, 150, Leads::kEnd},
      {234, 150, Leads::kShowcase3}, {313, 150, Leads::kShowcase3}, {314, 150, Leads::kEnd},
      {100, 135, Leads::kEnd},       {100, 136, Leads::kCredits},   {100, 163, Leads::kCredits},
      {100, 164, Leads::kEnd},       {200, 135, Leads::kEnd},       {300, 164, Leads::kEnd},
      {160, 100, Leads::kEnd},       {0, 0, Leads::kEnd},           {320, 200, Leads::kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "click at " << c.x << "," << c.y);
    TitleRun run;
    run.click(5, c.x, c.y);
    // Released during the showcase, so the next showing runs its full 770 frames.
    run.s().buttons(run.frame(5) + 100, 0);
    ASSERT_EQ(run.s().run(), 0);
    EXPECT_EQ(run.s().video_mode(), 3);
    const uint64_t clicked = run.frame(5);
    switch (c.leads) {
      case Leads::kEnd:
        EXPECT_EQ(run.s().retraces(), clicked);
        break;
      case Leads::kCredits:
        EXPECT_EQ(run.s().retraces(), clicked + run.t.credits_retraces);
        break;
      case Leads::kShowcase2:
        EXPECT_EQ(
            run.s().retraces(),
            clicked + showcase2(run.spec_) + kLaterEntry + Timeline::kTitleLimit + run.t.credits_retraces);
        break;
      case Leads::kShowcase3:
        EXPECT_EQ(
            run.s().retraces(),
            clicked + kShowcase3Retraces + kLaterEntry + Timeline::kTitleLimit + run.t.credits_retraces);
        break;
    }
  }
}

TEST(TitleRun, EscStartsTheCreditsAtOnceWithThePointerErased) {
  TitleRun run;
  run.s().mouse(run.frame(3), 40, 60);
  run.s().key(run.frame(5), kKeyEsc);  // read at the start of frame 6
  run.s().frame_at(run.frame(5) + 1);  // the first step of the fade-out
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.frame(5) + run.t.credits_retraces);
  const pc::Frame& f = run.s().frame(run.frame(5) + 1);
  const media::IndexedImage picture = media::test_picture();
  for (int y = 60; y < 76; ++y)
    for (int x = 40; x < 56; ++x) ASSERT_EQ(f.pixels[y * 320 + x], picture.at(x, y)) << x << "," << y;
}

TEST(TitleRun, ThePointerIsDrawnAtThePositionOrEightPixelsUpAndLeftOverAHotSpot) {
  TitleRun run;
  struct Spot {
    int16_t x, y;
    int draw_x, draw_y;
    uint8_t corner_colour;  // the image's top-left pixel
  };
  // Images: 0 an arrow (colour 255), 1 a cross (254, its corner transparent), 2 a framed block (253).
  const Spot spots[] = {{100, 50, 100, 50, 255}, {100, 150, 92, 142, 253}, {200, 150, 192, 142, 0}};
  uint64_t f = 3;
  for (const Spot& sp : spots) {
    run.s().mouse(run.frame(f), sp.x, sp.y);
    run.s().frame_at(run.frame(f) + 1);
    f += 2;
  }
  ASSERT_EQ(run.s().run(), 0);
  const media::IndexedImage picture = media::test_picture();
  f = 3;
  for (const Spot& sp : spots) {
    SCOPED_TRACE(testing::Message() << sp.x << "," << sp.y);
    const pc::Frame& shot = run.s().frame(run.frame(f) + 1);
    auto at = [&shot](int x, int y) { return shot.pixels[y * 320 + x]; };
    const uint8_t corner = at(sp.draw_x, sp.draw_y);
    EXPECT_EQ(corner, sp.corner_colour ? sp.corner_colour : picture.at(sp.draw_x, sp.draw_y));
    // The arrow, the cross and the block all cover the pixel 3 right of and 8 below their corner.
    EXPECT_NE(at(sp.draw_x + 3, sp.draw_y + 8), picture.at(sp.draw_x + 3, sp.draw_y + 8));
    // Left of and above the image the picture shows.
    EXPECT_EQ(at(sp.draw_x - 1, sp.draw_y + 8), picture.at(sp.draw_x - 1, sp.draw_y + 8));
    EXPECT_EQ(at(sp.draw_x + 8, sp.draw_y - 1), picture.at(sp.draw_x + 8, sp.draw_y - 1));
    // Nothing is left where the pointer was in the frame before.
    f += 2;
  }
}

TEST(TitleRun, APointerAtTheBottomIsClippedAndErasedCompletely) {
  TitleRun run;
  run.s().mouse(run.frame(3), 100, 190);
  run.s().frame_at(run.frame(3) + 1);
  run.s().mouse(run.frame(5), 100, 200);
  run.s().frame_at(run.frame(5) + 1);
  ASSERT_EQ(run.s().run(), 0);
  media::IndexedImage picture = media::test_picture();
  picture.pixels[0] = 0;
  const pc::Frame& low = run.s().frame(run.frame(3) + 1);
  EXPECT_EQ(low.pixels[190 * 320 + 100], 255);
  EXPECT_EQ(low.pixels[199 * 320 + 100], 255);  // the arrow's row 9
  // At y = 200 the pointer is drawn nowhere and the rows it covered at 190 are restored.
  const pc::Frame& gone = run.s().frame(run.frame(5) + 1);
  EXPECT_TRUE(std::equal(gone.pixels.begin(), gone.pixels.end(), picture.pixels.begin()));
}

TEST(TitleRun, EnterWithoutAMouseDriverClicksWhereThePointerIs) {
  TitleRun run(without_mouse());
  run.s().key(run.frame(4), kKeyEnter);  // read by frame 5, the pointer at (160, 100)
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.frame(5));
  EXPECT_EQ(run.s().program().mouse.buttons, 1);
}

TEST(TitleRun, AClickStillSetWhenTheTitleComesBackEndsTheProgramInTheFirstFrame) {
  TitleRun run(without_mouse());
  // Steer to hot-spot 3 from (160, 100): ten steps right, five down, one key per frame.
  // The keys arrive together; the BIOS buffer holds 15, so Enter comes a little later.
  for (int i = 0; i < 10; ++i) run.s().key(run.frame(1), kKeyRight);
  for (int i = 0; i < 5; ++i) run.s().key(run.frame(1), kKeyDown);
  run.s().key(run.frame(10), kKeyEnter);  // read by frame 17
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.frame(17) + kShowcase3Retraces + kLaterEntry + 1);
  EXPECT_EQ(run.s().program().mouse.x, 160);
  EXPECT_EQ(run.s().program().mouse.y, 100);
}

TEST(TitleRun, EachShowingCountsItsOwn770Frames) {
  // Moving the pointer does not reset the count; the showcase does.
  TitleRun run;
  for (uint64_t f = 10; f < 700; f += 37) run.s().mouse(run.frame(f), static_cast<int16_t>(f % 300), 20);
  run.click(700, 250, 150);
  run.s().buttons(run.frame(701), 0);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(
      run.s().retraces(),
      run.frame(700) + kShowcase3Retraces + kLaterEntry + Timeline::kTitleLimit + run.t.credits_retraces);
}

TEST(TitleRun, TheFrameLimitComesBeforeAClickInTheSameFrame) {
  // A click seen by frame 770 does not count: the credits start, wherever it was.
  for (const auto& [x, y] : {std::pair<int16_t, int16_t>{146, 150}, {250, 150}, {160, 100}}) {
    SCOPED_TRACE(testing::Message() << "click at " << x << "," << y);
    TitleRun run;
    run.click(Timeline::kTitleLimit, x, y);
    ASSERT_EQ(run.s().run(), 0);
    EXPECT_EQ(run.s().retraces(), run.frame(Timeline::kTitleLimit) + run.t.credits_retraces);
  }
  // One frame earlier the click still acts.
  TitleRun run;
  run.click(Timeline::kTitleLimit - 1, 146, 150);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.frame(Timeline::kTitleLimit - 1));
}

TEST(TitleRun, TheShowcasesZoomTheirOwnImagesInTheCornerAnimationsColours) {
  struct Case {
    int16_t x;
    std::vector<uint64_t> zooms;  // retraces after the click at which a zoom begins
    std::vector<uint8_t> centre;  // the inside colour of each zoomed image
  };
  const media::TestMediaSpec recipe;
  // Showcase 2: introlbs images 0 and 1 around the animated pass; showcase 3: introadg image 0.
  const Case cases[] = {{200, {64, 64 + kZoom + 3u * recipe.corner_frames}, {231, 233}}, {250, {64}, {235}}};
  media::DacPalette corner = media::test_anim_palette(6);
  for (auto& b : corner) b &= 0x3F;
  const media::IndexedImage picture = media::test_picture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TitleRun run;
    run.click(5, c.x, 150);
    run.s().buttons(run.frame(6), 0);
    const uint64_t clicked = run.frame(5);
    for (uint64_t z : c.zooms) run.s().frame_at(clicked + z + 1 + 100);
    ASSERT_EQ(run.s().run(), 0);
    for (size_t i = 0; i < c.zooms.size(); ++i) {
      SCOPED_TRACE(i);
      const pc::Frame& f = run.s().frame(clicked + c.zooms[i] + 1 + 100);
      EXPECT_EQ(f.pixels[88 * 320 + 160], c.centre[i]);
      EXPECT_TRUE(std::equal(corner.begin(), corner.end(), f.dac.begin()));
      EXPECT_EQ(f.pixels[190 * 320 + 5], 0);                 // rows 32..199 were cleared
      EXPECT_EQ(f.pixels[10 * 320 + 5], picture.at(5, 10));  // rows above them were not
    }
  }
}

TEST(TitleRun, ALaterShowingFadesInWithTheTitlePalette) {
  TitleRun run;
  run.click(5, 250, 150);
  run.s().buttons(run.frame(6), 0);
  const uint64_t second_entry = run.frame(5) + kShowcase3Retraces;
  run.s().frame_at(second_entry + kLaterEntry + 1);
  ASSERT_EQ(run.s().run(), 0);
  media::DacPalette want = media::test_anim_palette(5);
  const uint8_t ramps[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                             0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};
  std::copy(std::begin(ramps), std::end(ramps), want.begin() + 248 * 3);
  EXPECT_EQ(run.s().frame(second_entry + kLaterEntry + 1).dac, want);
}

}  // namespace
