// Whole runs through the credits and the showcase that shares their animated pass.
#include <gtest/gtest.h>

#include "app/run_fixture.h"
#include "pc/vga.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

constexpr uint16_t kKeyQ = 0x1071;
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint64_t kFade = 32, kZoom = Timeline::zoom_retraces;

// The intro skipped in the tail, then Esc in the title's first frame: the credits start at
// `start` (the retrace their first fade-out step waits for is start + 1).
struct CreditsRun : MediaRun {
  explicit CreditsRun(pc::MachineConfig config = quiet_config()) : MediaRun({}, config), t(spec_) {
    start = skip_then_esc(1);
  }
  // First retrace of stage r's animated pass (each frame takes three).
  uint64_t pass(int r) const {
    return start + kFade + kFade + static_cast<uint64_t>(r) * (3u * spec_.corner_frames + kZoom);
  }
  uint64_t zoom(int r) const { return pass(r) + 3u * spec_.corner_frames; }
  Timeline t;
  uint64_t start = 0;
};

TEST(CreditsRun, SevenPassesAndZoomsBetweenTheFadesThenTextMode) {
  CreditsRun run;
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.start + run.t.credits_retraces);
  EXPECT_EQ(run.s().video_mode(), 3);
  EXPECT_TRUE(run.s().dac_is_default());
  EXPECT_EQ(run.s().program().credits.corner_index, 7 % 4);
}

TEST(CreditsRun, AKeyDuringAPassEndsTheProgramAtOnce) {
  for (int stage : {0, 3, 6}) {
    SCOPED_TRACE(stage);
    CreditsRun run;
    const uint64_t poll = run.pass(stage) + 3;  // the poll after the pass's first frame
    run.s().key(poll, kKeyQ);
    run.s().frame_at(poll);
    ASSERT_EQ(run.s().run(), 0);
    EXPECT_EQ(run.s().retraces(), poll);  // no closing fade
    EXPECT_EQ(run.s().video_mode(), 3);
    EXPECT_EQ(run.s().program().credits.corner_index, stage % 4);  // the pass did not complete
    EXPECT_NE(run.s().frame(poll).dac, pc::Palette768{});
  }
}

TEST(CreditsRun, MusicKeysDuringAPassLetTheCreditsGoOn) {
  CreditsRun run;
  run.s().key(run.pass(1) + 3, 0x326D);
  run.s().key(run.pass(2) + 6, 0x324D);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.start + run.t.credits_retraces);
}

TEST(CreditsRun, KeysDuringAZoomWaitForTheNextPassAndEndTheProgramThere) {
  CreditsRun run;
  run.s().key(run.zoom(1) + 100, kKeyQ);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), run.pass(2) + 3);
}

TEST(CreditsRun, AKeyDuringShowcase2sPassBringsTheTitleBackWithTheFrameBufferReleased) {
  MediaRun run;
  const Timeline t(run.spec_);
  const uint64_t click = run.skip_then_click(3, 200, 150);
  const uint64_t skip = t.tail_start + 1;
  const uint64_t pass_poll = click + kFade + kFade + kZoom + 3;  // after the pass's first frame
  run.s().key(pass_poll, kKeyQ);
  // The title's entry again: the picture wait, the fade-in, then 770 frames and the credits.
  const uint64_t second_frame1 = pass_poll + Timeline::kPictureWait + kFade + 1;
  uint32_t free_first = 0, free_second = 0;
  run.s().at(Timeline::title_frame(skip, 1),
             [&](pc::Machine&, zolk::Program& p) { free_first = p.rt.farcoreleft(); });
  run.s().at(second_frame1, [&](pc::Machine&, zolk::Program& p) { free_second = p.rt.farcoreleft(); });
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), second_frame1 - 1 + Timeline::kTitleLimit + t.credits_retraces);
  EXPECT_NE(free_first, 0u);
  EXPECT_EQ(free_second, free_first);
  // The abandoned pass did not advance the corner; the credits' seven did.
  EXPECT_EQ(run.s().program().credits.corner_index, 7 % 4);
}

// Pixel (x, y) of the corner animation's first frame as drawn at each corner: the frame is
// 80 x 48, its rows striped 16 + (row / 8 + 6) mod 200 outside the cycling squares.
uint8_t corner_row_colour(int row) { return static_cast<uint8_t>(16 + (row / 8 + 6) % 200); }
uint8_t backdrop_row_colour(int band_row) { return static_cast<uint8_t>(16 + (band_row / 8 + 7) % 200); }

TEST(CreditsRun, EachPassDrawsTheOverlayAtTheNextCornerCarryingOverFromTheShowcase) {
  // Showcase 2 twice before the credits: the credits' first pass then uses corner 2.
  MediaRun run;
  const Timeline t(run.spec_);
  const uint64_t click1 = run.skip_then_click(2, 200, 150);
  const uint64_t showcase = kFade + kFade + kZoom + 3u * run.spec_.corner_frames + kZoom + kFade;
  const uint64_t entry_frames = Timeline::kPictureWait + kFade;
  const uint64_t click2 = click1 + showcase + entry_frames + 2;
  run.s().click(click2, 200, 150);
  const uint64_t credits = click2 + showcase + entry_frames + 2;
  run.s().key(credits - 1, kKeyEsc);  // read at the start of the frame after credits - 1
  const uint64_t start = credits - 1;
  std::vector<uint64_t> shots;
  for (int r = 0; r < 4; ++r) {
    // The second retrace of a pass's first frame shows the band just copied.
    shots.push_back(start + kFade + kFade +
                    static_cast<uint64_t>(r) * (3u * run.spec_.corner_frames + kZoom) + 2);
    run.s().frame_at(shots.back());
  }
  ASSERT_EQ(run.s().run(), 0);
  ASSERT_EQ(run.s().retraces(), start + t.credits_retraces);

  // Corner c's top-left pixel of the frame's second row lands at: 0 (2, 33), 1 (317, 33),
  // 2 (317, 142), 3 (2, 142).
  const int xs[4] = {2, 317, 317, 2}, ys[4] = {33, 33, 142, 142};
  for (int r = 0; r < 4; ++r) {
    const int corner = (2 + r) % 4;
    SCOPED_TRACE(testing::Message() << "pass " << r << ", corner " << corner);
    const pc::Frame& f = run.s().frame(shots[static_cast<size_t>(r)]);
    for (int c = 0; c < 4; ++c) {
      const uint8_t got = f.pixels[ys[c] * 320 + xs[c]];
      if (c == corner) EXPECT_EQ(got, corner_row_colour(1)) << "at corner " << c;
      else EXPECT_EQ(got, backdrop_row_colour(ys[c] - 32)) << "at corner " << c;
    }
  }
}

TEST(CreditsRun, EachStageZoomsItsOwnImageAndTextImages2And4AreNeverShown) {
  // Inside colours at the centre of the full-size image: txt_sheet image i 201 + 2 i,
  // crd_sheet image 0 217 and image 1 219.
  const uint8_t want[7] = {201, 203, 219, 207, 217, 211, 213};
  CreditsRun run;
  for (int r = 0; r < 7; ++r) run.s().frame_at(run.zoom(r) + 1 + 100);
  ASSERT_EQ(run.s().run(), 0);
  for (int r = 0; r < 7; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(run.s().frame(run.zoom(r) + 1 + 100).pixels[88 * 320 + 160], want[r]);
  }
}

TEST(CreditsRun, AZoomGrowsTheTextAtTheCentreAndLeavesTheScreenAsItWas) {
  CreditsRun run;
  const uint64_t z = run.zoom(0);
  run.s().frame_at(z + 1);          // the zoom's first wait: the backdrop's first frame, no text
  run.s().frame_at(z + 1 + 18);     // half grown
  run.s().frame_at(z + 1 + 100);    // full size, held
  run.s().frame_at(z + kZoom + 1);  // the next pass's first wait: the screen as before
  ASSERT_EQ(run.s().run(), 0);
  // txt_sheet image 0: 100 x 24, border colour 200, inside 201, centred on (160, 88).
  const pc::Frame& full = run.s().frame(z + 1 + 100);
  EXPECT_EQ(full.pixels[88 * 320 + 160], 201);
  EXPECT_EQ(full.pixels[76 * 320 + 110], 200);
  EXPECT_EQ(full.pixels[99 * 320 + 209], 200);
  EXPECT_NE(full.pixels[76 * 320 + 109], 200);
  EXPECT_NE(full.pixels[100 * 320 + 160], 200);
  const pc::Frame& half = run.s().frame(z + 1 + 18);
  EXPECT_EQ(half.pixels[88 * 320 + 160], 201);
  EXPECT_NE(half.pixels[88 * 320 + 112], 200);
  const pc::Frame& before = run.s().frame(z + 1);
  const pc::Frame& after = run.s().frame(z + kZoom + 1);
  EXPECT_EQ(before.pixels, after.pixels);
  EXPECT_NE(before.pixels[88 * 320 + 160], 201);
}

}  // namespace
