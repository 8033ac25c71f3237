// The headless runner's key scripts drive the title screen through the mouse driver and the
// keyboard BIOS, as `zolktool run --keys` does.
#include <gtest/gtest.h>

#include <sstream>

#include "app/run_fixture.h"
#include "host/headless/headless_run.h"
#include "host/key_script.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

// Runs a script against the media's directory on a fresh quiet machine; the Scenario inside
// `media` is never started. `media` must outlive the call, since its TempDir holds the game files.
host::HeadlessResult run_script(const MediaRun& media, const std::string& script, bool mouse = true) {
  host::HeadlessOptions o;
  o.machine = MediaRun::quiet_config();
  o.machine.mouse = mouse;
  o.machine.game_dir = media.dir.path();
  std::istringstream in(script);
  o.script = host::parse_key_script(in);
  // A ceiling on the run, so a script that fails to end the program cannot hang the test.
  o.max_retraces = 20000;
  return host::run_headless(o);
}

TEST(HeadlessScript, MouseAndButtonLinesClickTheHotSpots) {
  MediaRun media;
  const Timeline t(media.spec_);
  // The tail's first poll: 224 + 1 = 225 without speech, which puts frame 5 at 225 + 1 + 5 = 231.
  const uint64_t skip = t.tail_start + 1;
  const uint64_t frame5 = Timeline::title_frame(skip, 5);
  const std::string head = std::to_string(skip) + " key q\n";
  struct Case {
    const char* what;
    int x, y;
    uint64_t retraces;
  };
  // Three pixels in x separate the outcomes: outside, the run ends at the click's own retrace; on
  // the hot-spot the full credits follow.
  const Case cases[] = {
      {"outside", 146, 150, frame5},
      {"hot-spot 1", 143, 150, frame5 + t.credits_retraces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = head + std::to_string(frame5) + " mouse " + std::to_string(c.x) + " " +
        std::to_string(c.y) + "\n" + std::to_string(frame5) + " buttons 1\n";
    host::HeadlessResult r = run_script(media, script);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.retraces, c.retraces);
    EXPECT_EQ(r.video_mode, 3);
    EXPECT_TRUE(r.dac_is_default);
  }
}

TEST(HeadlessScript, ArrowKeysAndEnterSteerThePointerWithoutAMouse) {
  MediaRun media;
  const Timeline t(media.spec_);
  const uint64_t skip = t.tail_start + 1;
  // Two steps left from (160, 100) and Enter: a click outside the hot-spots in frame 4.
  std::string script = std::to_string(skip) + " key q\n";
  // All three keys are queued at frame 1, retrace 227; the run is expected to end three frames
  // later, at 230.
  for (const char* key : {"Left", "Left", "Enter"})
    script += std::to_string(Timeline::title_frame(skip, 1)) + " key " + key + "\n";
  host::HeadlessResult r = run_script(media, script, false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.retraces, Timeline::title_frame(skip, 4));
}

}  // namespace
