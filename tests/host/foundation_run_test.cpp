// Whole headless runs of the program on small game directories.
#include <gtest/gtest.h>

#include "host/boot.h"
#include "host/headless/headless_run.h"
#include "media/test_media.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

host::HeadlessResult run(const TempDir& dir, std::vector<std::string> args = {}) {
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.program_args = std::move(args);
  o.max_retraces = 100000;
  return host::run_headless(o);
}

TEST(FoundationRun, MissingConfigurationFile) {
  TempDir dir;
  auto r = run(dir);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.text_screen.at(0), "ZOLKVAR.DAT: Datei nicht gefunden");
  EXPECT_EQ(r.video_mode, 0x13);  // after the key, as the fatal path leaves it
  EXPECT_FALSE(r.stopped);
}

TEST(FoundationRun, EmptyConfigurationFileIsOutOfMemoryForZeroBytes) {
  TempDir dir;
  dir.write("ZOLKVAR.DAT", {});
  auto r = run(dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.text_screen.at(0), "Zuwenig Speicher");
  EXPECT_EQ(r.text_screen.at(1), "Benötigter Speicher: 0 Bytes");
  const std::string prefix = "Vorhandener Speicher: ";
  ASSERT_EQ(r.text_screen.at(2).rfind(prefix, 0), 0u);
  std::string number = r.text_screen[2].substr(prefix.size());
  ASSERT_GE(number.size(), 7u);
  EXPECT_EQ(number.substr(number.size() - 6), " Bytes");
  unsigned long n = std::stoul(number);
  EXPECT_EQ(n % 16, 0u);
  EXPECT_GT(n, 400000u);  // most of 640 KiB is still free at that moment
}

TEST(FoundationRun, MissingVariableNamesItOnBothAdapters) {
  TempDir dir;
  dir.write_config({{"SB_IO", 0x220}, {"SB_INT", 7}});
  for (bool mono : {false, true}) {
    host::HeadlessOptions o;
    o.machine.game_dir = dir.path();
    o.machine.monochrome = mono;
    o.max_retraces = 100000;
    auto r = host::run_headless(o);
    EXPECT_EQ(r.exit_code, 5);
    ASSERT_FALSE(r.text_screen.empty()) << "mono " << mono;
    EXPECT_EQ(r.text_screen.at(0), "Variable \"MUSIK\" in \"ZOLKVAR.DAT\" nicht gefunden");
  }
}

TEST(FoundationRun, PrefixArgumentIsPutInFrontOfTheFileName) {
  TempDir dir;
  media::TestMediaSpec media_only;
  media_only.config.clear();  // a root ZOLKVAR.DAT without variables, which the prefix avoids
  media::write_test_media(dir.path(), media_only);
  dir.write_config(testing_support::default_config(), "GAME/ZOLKVAR.DAT");
  EXPECT_EQ(run(dir, {"GAME\\"}).exit_code, 0);
  auto without_separator = run(dir, {"GAME"});
  EXPECT_EQ(without_separator.exit_code, 3);  // looks for GAMEZOLKVAR.DAT
  dir.write_config(testing_support::default_config(), "GAMEZOLK.DAT");
  // DOS cuts GAMEZOLKVAR to eight characters: the same file as GAMEZOLK.DAT.
  EXPECT_EQ(run(dir, {"GAME"}).exit_code, 0);
}

TEST(FoundationRun, CompleteConfigurationEndsNormallyInTextModeWithTheStandardPalette) {
  TempDir dir;
  media::write_test_media(dir.path());  // the intro, title and credits media
  auto r = run(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.video_mode, 3);
  EXPECT_TRUE(r.dac_is_default);
  EXPECT_EQ(r.timer_reload, 0);
}

TEST(FoundationRun, HooksRunInTheirOrderAroundTheMainRoutine) {
  TempDir dir;
  media::write_test_media(dir.path());  // the intro, title and credits media
  pc::MachineConfig config = testing_support::config_for(dir);
  pc::Machine m(config);
  const pc::FarPtr divide_vector_before = m.vector(0);
  std::vector<std::string> log;
  int code = host::run_program(m, {}, [&log](zolk::Program& p) { log = p.rt.hook_log(); });
  EXPECT_EQ(code, 0);
  std::vector<std::string> exits;
  for (const auto& h : log)
    if (h.rfind("exit:", 0) == 0) exits.push_back(h);
  ASSERT_GE(exits.size(), 2u);
  EXPECT_EQ(exits.front(), "exit:divide_trap_remove");
  EXPECT_EQ(exits.at(1), "exit:voice_shutdown");
  EXPECT_EQ(log.front(), "startup:text_segment");
  EXPECT_EQ(m.vector(0), divide_vector_before);  // the trap is gone again
}

TEST(FoundationRun, TwoRunsGiveIdenticalSummaries) {
  TempDir dir;
  media::write_test_media(dir.path());  // the intro, title and credits media
  EXPECT_EQ(host::summary_json(run(dir)), host::summary_json(run(dir)));
}

TEST(FoundationRun, RetraceLimitStopsTheRun) {
  TempDir dir;  // no configuration: the fatal path waits for a key, fed Enter after a retrace
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.max_retraces = 1;
  auto r = host::run_headless(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.exit_code, 124);
  EXPECT_EQ(r.retraces, 1u);
}

}  // namespace
