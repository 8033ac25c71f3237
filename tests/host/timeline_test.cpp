// The timeline: moments, the scenes the program names, the input log, and seeking by replay
// against whole runs of the synthetic media set.
#include "host/timeline.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/headless/headless_run.h"
#include "media/test_media.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

// Checks how moments, scene lists, the input log and replay fit together. The plain tests work on
// small values written out here, while the SeekRun tests share one recorded run with its scenes,
// sound length and frame hashes as the reference. That run is built once, by playing the program
// repeatedly and adding clicks to the log as the title showings are found. Seeking, partial runs,
// sound and outlines are then each made afresh from the same log and compared with it. Retraces
// count from 1 in those comparisons, so the hash of retrace n sits at index n - 1.
struct MomentCase {
  const char* text;
  uint64_t retrace;
};
// GoogleTest finds this by argument lookup, so a failing case prints its text instead of the raw
// bytes of the struct.
void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.text; }

class Moments : public testing::TestWithParam<MomentCase> {};

TEST_P(Moments, NameTheRetraceOnScreen) {
  EXPECT_EQ(host::parse_moment(GetParam().text), GetParam().retrace);
}

INSTANTIATE_TEST_SUITE_P(Timeline, Moments,
                         testing::Values(MomentCase{"0", 0}, MomentCase{"876", 876}, MomentCase{"0s", 0},
                                         MomentCase{"12.5s", 876},  // 876.07 retraces in
                                         MomentCase{"0.0142s", 0},  // retrace 1 starts at 14.27 ms
                                         MomentCase{"0.0143s", 1}, MomentCase{"60s", 4205},
                                         MomentCase{".5s", 35}, MomentCase{"3.s", 210}),
                         [](const testing::TestParamInfo<MomentCase>& p) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "12.5s"
                           // becomes "t12_5s".
                           for (const char* c = p.param.text; *c; ++c) name += *c == '.' ? '_' : *c;
                           return "t" + name;
                         });

// A fraction needs the "s" suffix: "12.5" is refused because a bare number is a retrace and must
// be whole. Signs, exponents, hex, inner spaces and the "inf" and "nan" spellings that strtod
// would take are refused too.
TEST(Timeline, BadMomentsAreRefused) {
  for (const char* bad :
       {"", "s", "-1", "+5", "1e3s", "12.5", ".s", "1.2.3s", "5 s", "0x10", "inf s", "nans"})
    EXPECT_THROW(host::parse_moment(bad), std::invalid_argument) << bad;
}

TEST(Timeline, SecondsTextNamesItsRetraceAgain) {
  for (uint64_t r = 0; r < 20000; ++r) {
    // The suffix is added here because seconds_text leaves it out; without it the text would be
    // read as a retrace number.
    const std::string s = host::seconds_text(r) + "s";
    ASSERT_EQ(host::parse_moment(s), r) << s;
  }
  // Retrace 876 starts at 12.49888 s. The text has to round up: 12.498 s is 875.94 retraces in and
  // would name 875.
  EXPECT_EQ(host::seconds_text(876), "12.499");
}

TEST(Timeline, InputLogStaysInOrderDropsTheLaterPartAndReadsBackAsAKeyScript) {
  host::InputLog log;
  log.add({.retrace = 5, .kind = host::ScriptEvent::Kind::kKey, .key_word = 0x1C0D});
  log.add({.retrace = 9, .kind = host::ScriptEvent::Kind::kMouse, .x = -3, .y = 150});
  log.add({.retrace = 7, .kind = host::ScriptEvent::Kind::kButtons, .buttons = 5});  // late: moved up to 9
  log.add({.retrace = 20, .kind = host::ScriptEvent::Kind::kKey, .key_word = 0x3920});
  ASSERT_EQ(log.events().size(), 4u);
  EXPECT_EQ(log.events()[2].retrace, 9u);

  // Each field is compared whatever the kind of event, so the fields a kind does not use must read
  // back unchanged as well.
  std::istringstream text(log.key_script());
  const auto back = host::parse_key_script(text);
  ASSERT_EQ(back.size(), log.events().size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].retrace, log.events()[i].retrace);
    EXPECT_EQ(back[i].kind, log.events()[i].kind);
    EXPECT_EQ(back[i].key_word, log.events()[i].key_word);
    EXPECT_EQ(back[i].x, log.events()[i].x);
    EXPECT_EQ(back[i].y, log.events()[i].y);
    EXPECT_EQ(back[i].buttons, log.events()[i].buttons);
  }
  // The cut keeps events at the given retrace itself: 5, 9 and the moved 9 stay, and only 20 goes.
  log.drop_after(9);
  EXPECT_EQ(log.events().size(), 3u);
}

// The synthetic set, and input that clicks both showcases' buttons on the first two showings.
// Made once for the suite: a few whole runs with every frame hashed.
class SeekRun : public testing::Test {
 protected:
  // The order matters. A click changes what follows it, so the second title can only be located by
  // running again with the first click in the log. The third run, with both clicks, is the
  // reference for the tests. The directory must exist before the media is written, and run() reads
  // it through config().
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    log_ = new host::InputLog;
    whole_ = new host::HeadlessResult;
    media::write_test_media(dir_->path());
    const host::HeadlessResult plain = run({});
    const uint64_t t1 = retrace_of(plain.scenes, "title", 1);
    click(t1 + 30, 180);
    const uint64_t t2 = retrace_of(run(log_->events()).scenes, "title", 2);
    click(t2 + 30, 270);
    *whole_ = run(log_->events());
  }
  static void TearDownTestSuite() {
    delete whole_;
    delete log_;
    delete dir_;
  }

  // Plays the media with the given script, hashing frames from retrace `from` on. The limit of
  // 100000 retraces, about 24 minutes, ends a run that would not finish by itself.
  static host::HeadlessResult run(const std::vector<host::ScriptEvent>& script, uint64_t from = 0) {
    host::HeadlessOptions o;
    o.machine = config();
    o.script = script;
    o.from_retrace = from;
    o.record_frame_hashes = true;
    o.max_retraces = 100000;
    return host::run_headless(o);
  }

  static pc::MachineConfig config() { return testing_support::config_for(*dir_); }

  // The pointer is placed one retrace before the button goes down, and the button is held for
  // seven retraces before its release.
  static void click(uint64_t at, int32_t x) {
    log_->add({.retrace = at, .kind = host::ScriptEvent::Kind::kMouse, .x = x, .y = 150});
    log_->add({.retrace = at + 1, .kind = host::ScriptEvent::Kind::kButtons, .buttons = 1});
    log_->add({.retrace = at + 8, .kind = host::ScriptEvent::Kind::kButtons, .buttons = 0});
  }

  // Counts showings from 1. The name is tested first, so nth drops only on a match: for the second
  // "title" the first match leaves 1 and the second reaches 0. A missing scene fails the test but
  // still returns a valid retrace.
  static uint64_t retrace_of(const std::vector<host::Scene>& scenes, const std::string& name, int nth) {
    for (const auto& s : scenes)
      if (s.name == name && --nth == 0) return s.retrace;
    ADD_FAILURE() << "no " << name;
    return 1;
  }

  static inline TempDir* dir_ = nullptr;
  static inline host::InputLog* log_ = nullptr;
  static inline host::HeadlessResult* whole_ = nullptr;
};

TEST_F(SeekRun, TheProgramNamesItsScenesInTheirOrder) {
  std::vector<std::string> names;
  for (size_t i = 0; i < whole_->scenes.size(); ++i) {
    names.push_back(whole_->scenes[i].name);
    if (i) {
      EXPECT_GT(whole_->scenes[i].retrace, whole_->scenes[i - 1].retrace) << whole_->scenes[i].name;
    }
  }
  // The title returns after each showcase; the third showing gets no click and leads on to the
  // credits.
  const std::vector<std::string> expected = {"speech",
                                             "intro animation 1",
                                             "intro animation 2",
                                             "intro animation 3",
                                             "intro animation 4",
                                             "title",
                                             "showcase 1",
                                             "title",
                                             "showcase 2",
                                             "title",
                                             "credits 1",
                                             "credits 2",
                                             "credits 3",
                                             "credits 4",
                                             "credits 5",
                                             "credits 6",
                                             "credits 7",
                                             "credits end"};
  EXPECT_EQ(names, expected);
}

TEST_F(SeekRun, AFrameReachedByReplayIsTheUninterruptedRunsFrame) {
  const uint64_t end = whole_->retraces;
  // Covers both ends and the middle of the run, then each scene's first frame and one shortly
  // after it.
  std::vector<uint64_t> targets = {1, 2, end / 2, end};
  for (const auto& s : whole_->scenes) {
    targets.push_back(s.retrace);
    targets.push_back(s.retrace + 7);
  }
  for (uint64_t n : targets) {
    const auto frame = host::frame_at(config(), {}, *log_, n);
    ASSERT_TRUE(frame) << n;
    EXPECT_EQ(pc::frame_hash(*frame), whole_->frame_hashes.at(n - 1)) << "retrace " << n;
  }
  // One retrace past the end yields no frame rather than the last one.
  EXPECT_FALSE(host::frame_at(config(), {}, *log_, end + 1));
}

TEST_F(SeekRun, ARunFromAMomentGivesTheWholeRunsFramesFromThere) {
  const uint64_t from = retrace_of(whole_->scenes, "showcase 2", 1) + 3;
  const host::HeadlessResult part = run(log_->events(), from);
  // A run from retrace `from` leaves out the from - 1 frames before it. The sizes must agree
  // first, since this form of std::equal does not check the end of the second range.
  ASSERT_EQ(part.frame_hashes.size(), whole_->frame_hashes.size() - (from - 1));
  EXPECT_TRUE(std::equal(part.frame_hashes.begin(), part.frame_hashes.end(),
                         whole_->frame_hashes.begin() + (from - 1)));
}

TEST_F(SeekRun, SoundFromAMomentIsTheWholeRunsSoundWhenAllOfItIsRendered) {
  auto sound = [](uint64_t from, uint64_t warm_up) {
    pc::Machine m(config());
    std::vector<int16_t> heard;
    host::sound_from(m, from, warm_up, [&heard](const int16_t* s, size_t frames) {
      // Samples are interleaved stereo, so a count of frames covers twice as many values.
      heard.insert(heard.end(), s, s + 2 * frames);
    });
    host::Replay replay(m, log_->events(), 0, {});
    // The listener drives the replay from the machine's own retrace count, so it must be in place
    // before the program starts.
    m.vga().add_retrace_listener([&replay](const pc::Vga& vga) { replay.on_retrace(vga.retrace_count()); });
    host::run_program(m, {});
    return heard;
  };
  const std::vector<int16_t> whole = sound(0, 0);
  const uint64_t from = retrace_of(whole_->scenes, "title", 2);
  // Sample frames before the start of the retrace, doubled for the two channels, give the index in
  // `whole` where the tail begins.
  const size_t skipped = 2 * pc::Mixer::frames_before(pc::Vga::retrace_start_tick(from), 44100);
  ASSERT_GT(whole.size(), skipped);
  const std::vector<int16_t> tail(whole.begin() + static_cast<std::ptrdiff_t>(skipped), whole.end());
  // A warm-up as long as `from` reaches back to the start of the run, which is why the samples can
  // be compared exactly.
  EXPECT_EQ(sound(from, from), tail);
  // With a one-second warm-up the sound starts at the same sample and lasts as long.
  EXPECT_EQ(sound(from, host::kSoundWarmUpRetraces).size(), tail.size());
}

TEST_F(SeekRun, AnOutlineWithTheLogShowsTheScenesOfTheRun) {
  // A limit of 0 lets the outline run to the program's end; the limit of 50 below stops it early
  // and leaves `ended` false.
  const host::RunOutline outline = host::outline_run(config(), {}, log_->events(), 0);
  EXPECT_TRUE(outline.ended);
  EXPECT_EQ(outline.retraces, whole_->retraces);
  ASSERT_EQ(outline.scenes.size(), whole_->scenes.size());
  for (size_t i = 0; i < outline.scenes.size(); ++i)
    EXPECT_EQ(outline.scenes[i].retrace, whole_->scenes[i].retrace);
  const host::RunOutline cut = host::outline_run(config(), {}, log_->events(), 50);
  EXPECT_FALSE(cut.ended);
  EXPECT_EQ(cut.retraces, 50u);
}

TEST(Timeline, ScenesAroundARetrace) {
  const std::vector<host::Scene> scenes = {{1, "a"}, {10, "b"}, {20, "c"}};
  EXPECT_EQ(host::scene_at(scenes, 0), nullptr);
  EXPECT_EQ(host::scene_at(scenes, 10)->name, "b");
  EXPECT_EQ(host::scene_at(scenes, 19)->name, "b");
  EXPECT_EQ(host::next_scene(scenes, 10)->name, "c");
  EXPECT_EQ(host::next_scene(scenes, 20), nullptr);
  EXPECT_EQ(host::previous_scene(scenes, 10)->name, "a");
  // From inside a scene the previous one is that scene's own start, as 11 gives "b"; from exactly
  // its start, 10, it is the scene before, "a".
  EXPECT_EQ(host::previous_scene(scenes, 11)->name, "b");
  EXPECT_EQ(host::previous_scene(scenes, 1), nullptr);
}

}  // namespace
