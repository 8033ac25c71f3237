// Two headless runs of the same media and script are the same run: identical summaries,
// identical frame hashes at every retrace, identical audio samples. Loose and packed media,
// with and without expanded memory, with a script that toggles the music and moves the
// pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless_run.h"
#include "host/key_script.h"
#include "media/test_media.h"
#include "pc/vga.h"
#include "support/fixture.h"

namespace {

struct Recording {
  host::HeadlessResult result;
  std::string summary;
  std::vector<int16_t> audio;
};

Recording record(const testing_support::TempDir& dir, bool ems,
                 const std::vector<host::ScriptEvent>& script) {
  Recording rec;
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.machine.ems = ems;
  o.machine.audio_rate_hz = 22050;
  o.script = script;
  o.max_retraces = 20000;
  o.record_frame_hashes = true;
  o.audio_sink = [&rec](const int16_t* interleaved, size_t frames) {
    rec.audio.insert(rec.audio.end(), interleaved, interleaved + 2 * frames);
  };
  rec.result = host::run_headless(o);
  rec.summary = host::summary_json(rec.result);
  return rec;
}

// Music off and on again in the intro, the pointer moved about the title screen, Esc there.
std::vector<host::ScriptEvent> script() {
  std::istringstream text(
      "150 key m\n"
      "400 key M\n"
      "1700 mouse 100 80\n"
      "1720 mouse 300 150\n"
      "1740 buttons 0\n"
      "1760 key Right\n"
      "1780 key Down\n"
      "1800 key Esc\n");
  return host::parse_key_script(text);
}

struct Form {
  const char* name;
  bool packed;
  bool ems;
};

TEST(Determinism, TwoRunsOfTheSameMediaAndScriptAreIdentical) {
  const Form forms[] = {
      {"loose files", false, true}, {"packed, EMS", true, true}, {"packed, no EMS", true, false}};
  for (const Form& f : forms) {
    testing_support::TempDir dir;
    media::TestMediaSpec recipe;
    recipe.packed = f.packed;
    media::write_test_media(dir.path(), recipe);
    const Recording a = record(dir, f.ems, script());
    const Recording b = record(dir, f.ems, script());
    EXPECT_EQ(a.result.exit_code, 0) << f.name;
    EXPECT_FALSE(a.result.stopped) << f.name;
    EXPECT_EQ(a.summary, b.summary) << f.name;
    ASSERT_EQ(a.result.frame_hashes.size(), a.result.retraces) << f.name;
    EXPECT_GT(a.result.retraces, 1000u) << f.name;
    ASSERT_EQ(a.result.frame_hashes.size(), b.result.frame_hashes.size()) << f.name;
    for (size_t r = 0; r < a.result.frame_hashes.size(); ++r)
      ASSERT_EQ(a.result.frame_hashes[r], b.result.frame_hashes[r]) << f.name << ", retrace " << r + 1;
    // The run made sound, and the same sound both times.
    ASSERT_FALSE(a.audio.empty()) << f.name;
    size_t loud = 0;
    for (int16_t s : a.audio) loud += s != 0;
    EXPECT_GT(loud, a.audio.size() / 100) << f.name;
    EXPECT_TRUE(a.audio == b.audio) << f.name << ": audio differs";
  }
}

// The same media give the same run whether they lie loose or in the pack, in either form.
TEST(Determinism, PackedAndLooseMediaGiveTheSameFrames) {
  std::vector<uint64_t> first;
  for (const Form& f : {Form{"loose files", false, true}, Form{"packed, EMS", true, true},
                        Form{"packed, no EMS", true, false}}) {
    testing_support::TempDir dir;
    media::TestMediaSpec recipe;
    recipe.packed = f.packed;
    media::write_test_media(dir.path(), recipe);
    const Recording r = record(dir, f.ems, script());
    EXPECT_EQ(r.result.exit_code, 0) << f.name;
    if (first.empty()) first = r.result.frame_hashes;
    else EXPECT_TRUE(r.result.frame_hashes == first) << f.name;
  }
}

// The recorded hash of each retrace is that frame's own, whether its picture changed or not
// (the run hashes again only a frame that differs from the last one hashed).
TEST(Determinism, EachRecordedHashIsItsFramesOwn) {
  testing_support::TempDir dir;
  media::write_test_media(dir.path(), media::TestMediaSpec{});
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.max_retraces = 3000;
  o.record_frame_hashes = true;
  std::vector<uint64_t> own;
  o.frame_sink_every = 1;
  o.frame_sink = [&own](const pc::Frame& frame) { own.push_back(pc::frame_hash(frame)); };
  const host::HeadlessResult r = host::run_headless(o);
  ASSERT_EQ(r.frame_hashes.size(), own.size());
  size_t changes = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    ASSERT_EQ(r.frame_hashes[i], own[i]) << "retrace " << i + 1;
    changes += i > 0 && own[i] != own[i - 1];
  }
  EXPECT_GT(changes, 100u);  // the intro moves: both paths were taken
}

}  // namespace
