#include "anim/skip.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "data/loader.h"
#include "support/program_fixture.h"
#include "sys/config.h"

namespace zolk {
namespace {

using testing_support::ProgramOnMachine;

class SkipTest : public ::testing::Test {
 protected:
  Program& p() { return env_.program; }
  ProgramOnMachine env_;
};

TEST_F(SkipTest, ArmingYieldsZeroWhenTheBodyEndsAndNonZeroAfterASkip) {
  int steps = 0;
  EXPECT_EQ(skip_checkpoint(p(), [&] { ++steps; }), 0);
  EXPECT_EQ(steps, 1);

  pc::FarPtr held;
  int after = 0;
  auto nested = [&] {
    held = pc::FarPtr{0x1234, 0};
    raise_skip(p());
  };
  EXPECT_NE(skip_checkpoint(p(),
                            [&] {
                              nested();
                              ++after;
                            }),
            0);
  EXPECT_EQ(after, 0);                       // the rest of the body was abandoned
  EXPECT_EQ(held, (pc::FarPtr{0x1234, 0}));  // the armer's variables are as they were
}

TEST_F(SkipTest, TheInnermostArmedPlaceTakesTheSkipUntilItsBodyEnds) {
  std::vector<int> log;
  int outer = skip_checkpoint(p(), [&] {
    int inner = skip_checkpoint(p(), [&] { raise_skip(p()); });
    log.push_back(inner);
    // The inner place is no longer armed: this skip leads to the outer one.
    raise_skip(p());
  });
  log.push_back(outer);
  EXPECT_EQ(log, (std::vector<int>{1, 1}));
  EXPECT_EQ(p().skip.armed, 0u);
}

TEST_F(SkipTest, ASkipWithNothingArmedIsAProgrammingError) {
  EXPECT_THROW(raise_skip(p()), std::logic_error);
}

TEST_F(SkipTest, AbandonedRoutinesReleaseTheBlocksTheyHold) {
  const uint32_t free_before = p().rt.farcoreleft();
  skip_checkpoint(p(), [&] {
    ParaBlockHold a(p(), para_alloc(p(), 64000));
    ParaBlockHold b(p(), para_alloc(p(), 1000));
    ASSERT_FALSE(a.get().is_null());
    ASSERT_LT(p().rt.farcoreleft(), free_before);
    raise_skip(p());
  });
  EXPECT_EQ(p().rt.farcoreleft(), free_before);
  // Freed early, the hold does not free again.
  {
    ParaBlockHold c(p(), para_alloc(p(), 100));
    c.free();
    EXPECT_TRUE(c.get().is_null());
  }
  EXPECT_EQ(p().rt.farcoreleft(), free_before);
}

class PollSkipKeyTest : public SkipTest {
 protected:
  void SetUp() override {
    p().fx.fx_present = 1;
    p().music.music_on = 1;
    env_.install_config({{"MUSIK", 1}});
  }
  // Polls once under an armed checkpoint; true when the poll raised the skip.
  bool poll_skipped() {
    return skip_checkpoint(p(), [&] { poll_skip_key(p()); }) != 0;
  }
};

TEST_F(PollSkipKeyTest, NoKeyChangesNothing) {
  EXPECT_FALSE(poll_skipped());
  EXPECT_EQ(p().music.music_on, 1);
}

TEST_F(PollSkipKeyTest, MusicKeysToggleAndEveryOtherKeySkips) {
  struct Case {
    uint16_t key_word;  // as the BIOS stores it: scan code << 8 | ASCII
    bool skips;
    uint16_t music_on_after;
  };
  const Case cases[] = {
      {0x326D, false, 0},  // 'm'
      {0x324D, false, 1},  // 'M'
      {0x4D00, true, 1},   // cursor right: code 4D00h, not 'M'
      {0x011B, true, 1},   // Esc
      {0x1C0D, true, 1},   // Enter
      {0x3920, true, 1},   // Space
      {0x3B00, true, 1},   // F1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key_word);
    env_.push_key(c.key_word);
    EXPECT_EQ(poll_skipped(), c.skips);
    EXPECT_EQ(p().music.music_on, c.music_on_after);
    EXPECT_EQ(config_get(p(), "MUSIK"), c.music_on_after);
    EXPECT_FALSE(env_.key_waiting());  // consumed either way
  }
}

TEST_F(PollSkipKeyTest, OneKeyPerPoll) {
  env_.push_key(0x326D);
  env_.push_key(0x011B);
  EXPECT_FALSE(poll_skipped());
  EXPECT_TRUE(env_.key_waiting());
  EXPECT_TRUE(poll_skipped());
  EXPECT_FALSE(env_.key_waiting());
}

TEST_F(PollSkipKeyTest, WaitingKeysReadAsAsciiOrScanCodeTimes256) {
  const std::pair<uint16_t, int32_t> cases[] = {
      {0x1E61, 0x61}, {0x4800, 0x4800}, {0x4B00, 0x4B00}, {0x011B, 0x1B}, {0xE00D, 0x0D}};
  for (auto [stored, code] : cases) {
    env_.push_key(stored);
    EXPECT_EQ(take_waiting_key(p()), code);
  }
  EXPECT_EQ(take_waiting_key(p()), -1);
}

}  // namespace
}  // namespace zolk
