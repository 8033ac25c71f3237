// Whole runs through the intro: its timing, the picture it leaves, and a key at each stage.
#include <gtest/gtest.h>

#include "app/run_fixture.h"
#include "pc/vga.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

std::array<uint8_t, 768> picture_dac() {
  media::DacPalette pal = media::test_picture_palette();
  const uint8_t ramps[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                             0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};
  std::copy(std::begin(ramps), std::end(ramps), pal.begin() + 248 * 3);
  pal[0] = pal[1] = pal[2] = 0;
  return pal;
}

TEST(IntroRun, AnUninterruptedRunTakesTheTimedRetracesAndEndsCleanly) {
  MediaRun run;
  const Timeline t(run.spec_);
  EXPECT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), t.end_uninterrupted());
  EXPECT_EQ(run.s().video_mode(), 3);
  EXPECT_TRUE(run.s().dac_is_default());
  EXPECT_EQ(run.s().timer_reload(), 0);
  EXPECT_EQ(run.s().trace(pc::trace_key::kTimerWrites), (std::vector<uint32_t>{0xDCDC, 0}));
  EXPECT_EQ(run.s().program().palette_fx.cycling_enabled, 0);
}

TEST(IntroRun, TheTimingFollowsTheFrameCounts) {
  media::TestMediaSpec recipe;
  recipe.intro1_frames = 5;
  recipe.intro2_frames = 1;
  recipe.intro3_frames = 33;
  recipe.intro5_frames = 4;
  recipe.corner_frames = 2;
  MediaRun run(recipe);
  EXPECT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), Timeline(recipe).end_uninterrupted());
}

TEST(IntroRun, TheIntroLeavesV2intro5sLastFrameAndTheTitleCutsInWithThePicturesColours) {
  MediaRun run;
  const Timeline t(run.spec_);
  run.s().frame_at(t.intro_end);
  run.s().frame_at(Timeline::title_frame(t.intro_end, 1));
  ASSERT_EQ(run.s().run(), 0);

  const pc::Frame& last = run.s().frame(t.intro_end);
  EXPECT_EQ(last.dac, media::test_anim_palette(5));
  // Frame 1's stripes with frame 2's bar over them, from row 32; the rows above untouched.
  EXPECT_EQ(last.pixels[32 * 320 + 0], 220 + (2 + 5) % 20);
  EXPECT_EQ(last.pixels[(32 + 20) * 320 + 100], 16 + (20 / 8 + 5) % 200);
  EXPECT_EQ(last.pixels[(32 + 111) * 320 + 319], 16 + (111 / 8 + 5) % 200);
  EXPECT_EQ(last.pixels[31 * 320 + 5], 0);

  const pc::Frame& title = run.s().frame(Timeline::title_frame(t.intro_end, 1));
  EXPECT_EQ(title.dac, picture_dac());
  media::IndexedImage picture = media::test_picture();
  picture.pixels[0] = 0;  // the title screen clears the picture's first pixel
  EXPECT_TRUE(std::equal(title.pixels.begin(), title.pixels.end(), picture.pixels.begin()));
}

// A key at one stage of the intro, with what the title screen then finds.
struct StageCase {
  const char* stage;
  uint64_t (*key_at)(const Timeline&);  // a retrace at which the stage polls the keyboard
  uint16_t cycling_after;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << "key during " << c.stage; }

class IntroSkip : public ::testing::TestWithParam<StageCase> {};

TEST_P(IntroSkip, LeadsToTheTitleWithNothingLeftAllocated) {
  const StageCase& c = GetParam();
  // The free far heap in the title's tenth frame, uninterrupted and skipped.
  uint32_t free_plain = 0, free_skipped = 0;
  MediaRun plain;
  const Timeline t(plain.spec_);
  plain.s().at(Timeline::title_frame(t.intro_end, 10),
               [&](pc::Machine&, zolk::Program& p) { free_plain = p.rt.farcoreleft(); });
  ASSERT_EQ(plain.s().run(), 0);

  MediaRun run;
  const uint64_t key_at = c.key_at(t);
  run.s().key(key_at, 0x1071);  // 'q'
  run.s().at(Timeline::title_frame(key_at, 10),
             [&](pc::Machine&, zolk::Program& p) { free_skipped = p.rt.farcoreleft(); });
  ASSERT_EQ(run.s().run(), 0);
  // The title screen came up right after the poll that took the key and ran its 770 frames.
  EXPECT_EQ(run.s().retraces(), Timeline::title_frame(key_at, Timeline::kTitleLimit) + t.credits_retraces);
  EXPECT_NE(free_plain, 0u);
  EXPECT_EQ(free_skipped, free_plain);
  EXPECT_EQ(run.s().program().palette_fx.cycling_enabled, c.cycling_after);
}

const StageCase kStages[] = {
    {"tail", [](const Timeline& tl) { return tl.tail_start + 1; }, 1},
    {"tail_end", [](const Timeline& tl) { return tl.intro1_start; }, 1},
    {"v2intro1", [](const Timeline& tl) { return tl.intro1_start + 6; }, 1},
    {"v2intro1_last_frame", [](const Timeline& tl) { return tl.intro1_start + 18; }, 1},
    {"v2intro2", [](const Timeline& tl) { return tl.intro2_start + 7; }, 0},
    {"v2intro3", [](const Timeline& tl) { return tl.intro3_start + 4; }, 0},
    {"v2intro5", [](const Timeline& tl) { return tl.intro5_start + 32 + 10; }, 0},
};

std::string stage_name(const ::testing::TestParamInfo<StageCase>& param) { return param.param.stage; }

INSTANTIATE_TEST_SUITE_P(Stages, IntroSkip, ::testing::ValuesIn(kStages), stage_name);

TEST(IntroRun, KeysBeforeTheFirstPollWaitForIt) {
  // No speech: the tail's first poll takes a key pressed before the program starts or during
  // the fade-in, and during v2intro1's fade-out a key waits for v2intro2's first poll.
  for (uint64_t pressed : {0, 100}) {
    MediaRun run;
    const Timeline t(run.spec_);
    run.s().key(pressed, 0x011B);  // Esc
    ASSERT_EQ(run.s().run(), 0);
    EXPECT_EQ(run.s().retraces(),
              Timeline::title_frame(t.tail_start + 1, Timeline::kTitleLimit) + t.credits_retraces)
        << pressed;
  }
  MediaRun run;
  const Timeline t(run.spec_);
  run.s().key(t.intro1_start + 18 + 5, 0x011B);  // during v2intro1's fade-out
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(),
            Timeline::title_frame(t.intro2_start + 7, Timeline::kTitleLimit) + t.credits_retraces);
  EXPECT_EQ(run.s().program().palette_fx.cycling_enabled, 0);
}

TEST(IntroRun, TheRightArrowSkipsAndMusicKeysDoNot) {
  MediaRun arrow;
  const Timeline t(arrow.spec_);
  arrow.s().key(t.tail_start + 1, 0x4D00);
  ASSERT_EQ(arrow.s().run(), 0);
  EXPECT_EQ(arrow.s().retraces(),
            Timeline::title_frame(t.tail_start + 1, Timeline::kTitleLimit) + t.credits_retraces);

  MediaRun music;
  music.s().key(t.tail_start + 1, 0x324D);    // 'M'
  music.s().key(t.intro1_start + 6, 0x326D);  // 'm'
  ASSERT_EQ(music.s().run(), 0);
  EXPECT_EQ(music.s().retraces(), t.end_uninterrupted());
}

}  // namespace
