// The program's frame around the title sequence: start-up and exit hooks in their order, the
// mouse driver's life, and runs without a speech card or a music driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/run_fixture.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

TEST(LifecycleRun, HooksRunByPriorityInTheirListedOrder) {
  MediaRun run;
  ASSERT_EQ(run.s().run(), 0);
  const std::vector<std::string> want = {
      "startup:text_segment",        "startup:ems_detect",       "startup:pointer_startup",
      "startup:redirector_save",     "startup:pointer_callback", "startup:fx_detect",
      "startup:divide_trap_install", "exit:divide_trap_remove",  "exit:voice_shutdown",
      "exit:pointer_shutdown",
  };
  EXPECT_EQ(run.s().program().rt.hook_log(), want);
}

TEST(LifecycleRun, TheMouseDriverIsResetAtStartAndEndAndTheTitleSetsPositionAndRange) {
  MediaRun run;
  // A click on hot-spot 3 in the first showing: the title is entered twice.
  run.skip_then_click(4, 250, 150);
  ASSERT_EQ(run.s().run(), 0);
  const std::vector<uint32_t> want = {0x00, 0x0C, 0x03,  // pointer_startup
                                      0x04, 0x08, 0x07,  // first showing
                                      0x04, 0x08, 0x07,  // after the showcase
                                      0x00};             // pointer_shutdown
  EXPECT_EQ(run.s().trace("int33_calls"), want);
  const zolk::Program& p = run.s().program();
  EXPECT_EQ(p.pointer.pointer_driver_present, 1);
  EXPECT_EQ(p.mouse.pixel_units, 1);
  EXPECT_EQ(p.pointer.limits.x_max, 320);
  EXPECT_EQ(p.pointer.limits.y_max, 200);
}

TEST(LifecycleRun, WithoutAMouseTheProgramRunsAsBefore) {
  pc::MachineConfig config = MediaRun::quiet_config();
  config.mouse = false;
  MediaRun run({}, config);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), Timeline(run.spec_).end_uninterrupted());
  EXPECT_EQ(run.s().program().pointer.pointer_driver_present, 0);
}

TEST(LifecycleRun, ACardAtAnotherPortLeavesTheRunSilentButWhole) {
  pc::MachineConfig config = MediaRun::quiet_config();
  config.sound_blaster = true;
  config.sb_port = 0x240;  // ZOLKVAR.DAT says 220h
  media::TestMediaSpec recipe;
  recipe.speech_samples = 40000;  // would outlast the fade-in if it played
  MediaRun run(recipe, config);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), Timeline(recipe).end_uninterrupted());
  const auto& calls = run.s().trace(pc::trace_key::kVoiceCalls);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 4u), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 5u), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 6u), 1);  // voice_play is still called
}

TEST(LifecycleRun, WithoutTheMusicDriverNoDriverCallIsMadeAndTheTimerStillChanges) {
  MediaRun run;
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_TRUE(run.s().trace(pc::trace_key::kFxCalls).empty());
  EXPECT_EQ(run.s().trace(pc::trace_key::kTimerWrites), (std::vector<uint32_t>{0xDCDC, 0}));
}

TEST(LifecycleRun, AMissingSongLeavesTheDriverAloneForTheWholeRun) {
  pc::MachineConfig config = MediaRun::quiet_config();
  config.fx_driver = true;
  MediaRun run({}, config);
  std::filesystem::remove(run.dir.path() / "songs/v2intro.cmf");
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().program().fx.fx_present, 0);
  EXPECT_TRUE(run.s().trace(pc::trace_key::kFxCalls).empty());
  // No closing fade by the driver: the run ends as without one.
  EXPECT_EQ(run.s().retraces(), Timeline(run.spec_).end_uninterrupted());
}

}  // namespace
