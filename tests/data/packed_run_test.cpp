// Whole runs: a game directory holding only ZOLKVAR.DAT and zolkdata.PC behaves exactly as
// the same media as loose files, with and without expanded memory, at C:\ and in C:\GAME.
#include <gtest/gtest.h>

#include "host/headless/headless_run.h"
#include "media/test_media.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

host::HeadlessResult run(bool packed, bool ems, const std::string& cwd) {
  TempDir dir;
  media::TestMediaSpec recipe;
  recipe.packed = packed;
  media::write_test_media(dir.path(), recipe);
  host::HeadlessOptions o;
  o.machine = testing_support::config_for(dir);
  o.machine.ems = ems;
  o.machine.dos_mount = cwd;
  o.machine.dos_cwd = cwd;
  o.machine.synthesize_audio = false;
  o.max_retraces = 20000;
  o.record_frame_hashes = true;
  return host::run_headless(o);
}

TEST(PackedRun, RunsExactlyAsTheLooseFiles) {
  for (bool ems : {true, false}) {
    for (const std::string cwd : {"C:\\", "C:\\GAME"}) {
      const std::string what = std::string(ems ? "EMS" : "no EMS") + " at " + cwd;
      const host::HeadlessResult loose = run(false, ems, cwd);
      const host::HeadlessResult packed = run(true, ems, cwd);
      ASSERT_FALSE(loose.stopped) << what;
      EXPECT_EQ(loose.exit_code, 0) << what << "\n" << loose.standard_error;
      EXPECT_GT(loose.retraces, 1000u) << what;  // the intro and the title screen did run
      EXPECT_EQ(packed.exit_code, loose.exit_code) << what << "\n" << packed.standard_error;
      EXPECT_EQ(packed.retraces, loose.retraces) << what;
      EXPECT_EQ(packed.frame_hashes, loose.frame_hashes) << what;
      EXPECT_EQ(packed.fx_calls, loose.fx_calls) << what;
      EXPECT_EQ(packed.voice_calls, loose.voice_calls) << what;
      EXPECT_EQ(packed.timer_writes, loose.timer_writes) << what;
      EXPECT_EQ(packed.mode_sets, loose.mode_sets) << what;
      EXPECT_EQ(packed.text_screen, loose.text_screen) << what;
    }
  }
}

TEST(PackedRun, WithoutThePackMediaAreMissing) {
  // The packed set really depends on the pack: without it the first medium is missing.
  TempDir dir;
  media::TestMediaSpec recipe;
  recipe.packed = true;
  media::write_test_media(dir.path(), recipe);
  std::filesystem::remove(dir.path() / "zolkdata.PC");
  host::HeadlessOptions o;
  o.machine = testing_support::config_for(dir);
  o.machine.synthesize_audio = false;
  o.max_retraces = 20000;
  EXPECT_EQ(host::run_headless(o).exit_code, 3);
}

}  // namespace
