// Whole runs with the speech card and the music driver: the speech loop, its key poll, the
// music keys, and the credits' closing calls to the driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run_fixture.h"
#include "pc/fx_driver.h"
#include "sound/voice.h"
#include "sys/config.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

constexpr uint16_t kKeyQ = 0x1071;

// Four seconds of speech: it outlasts the fade-in of 224 retraces by about 56.
media::TestMediaSpec long_speech() {
  media::TestMediaSpec recipe;
  recipe.speech_samples = 40000;
  recipe.speech_rate_hz = 10000;
  return recipe;
}

pc::MachineConfig with_speech() {
  pc::MachineConfig c = MediaRun::quiet_config();
  c.sound_blaster = true;
  return c;
}

pc::MachineConfig with_music() {
  pc::MachineConfig c = MediaRun::quiet_config();
  c.fx_driver = true;
  return c;
}

// Records voice_status at every retrace start from the end of the fade-in on; the speech
// loop runs once for each such check that finds it non-zero, up to the first zero.
struct SpeechWatch {
  explicit SpeechWatch(testing_support::Scenario& s) {
    for (uint64_t r = 224; r < 600; ++r)
      s.at(r, [this, r](pc::Machine&, zolk::Program& p) {
        if (r == 224 + loop && zolk::voice_status(p) != 0) ++loop;
      });
  }
  uint64_t loop = 0;
};

TEST(SoundRun, TheSpeechLoopCyclesUntilTheSampleEndsThenTheTailFollows) {
  MediaRun run(long_speech(), with_speech());
  SpeechWatch watch(run.s());
  ASSERT_EQ(run.s().run(), 0);
  // 4 s of speech from its start at retrace 0, less the fade-in's 224 retraces.
  const double expected = 4.0 * 70.086 - 224;
  EXPECT_NEAR(static_cast<double>(watch.loop), expected, 2.0);
  EXPECT_EQ(run.s().retraces(), Timeline(run.spec_, watch.loop).end_uninterrupted());
  // The card answered: init, speaker, status word, play; at the end stop and terminate.
  const auto& calls = run.s().trace(pc::trace_key::kVoiceCalls);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 6u), 1);
  EXPECT_EQ(std::vector<uint32_t>(calls.end() - 2, calls.end()), (std::vector<uint32_t>{8, 9}));
}

TEST(SoundRun, AKeyInTheSpeechLoopStopsTheSpeechAndGoesStraightToTheTitle) {
  uint32_t free_plain = 0, free_skipped = 0;
  MediaRun plain(long_speech(), with_speech());
  testing_support::free_heap_in_title(plain.s(), 10, free_plain);
  ASSERT_EQ(plain.s().run(), 0);

  MediaRun run(long_speech(), with_speech());
  const Timeline t(run.spec_);
  const uint64_t key_at = 224 + 5;
  run.s().key(key_at, kKeyQ);
  uint16_t status_after = 1;
  run.s().at(key_at + 1, [&](pc::Machine&, zolk::Program& p) { status_after = zolk::voice_status(p); });
  testing_support::free_heap_in_title(run.s(), 10, free_skipped);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(status_after, 0);
  // None of the four animations: the title right after the poll that took the key.
  EXPECT_EQ(run.s().retraces(), Timeline::title_frame(key_at, Timeline::kTitleLimit) + t.credits_retraces);
  EXPECT_NE(free_plain, 0u);
  EXPECT_EQ(free_skipped, free_plain);
  EXPECT_EQ(run.s().program().palette_fx.cycling_enabled, 1);
  // voice_stop at the key, then the exit routine's stop and terminate.
  const auto& calls = run.s().trace(pc::trace_key::kVoiceCalls);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(calls.end() - 3, calls.end()), (std::vector<uint32_t>{8, 8, 9}));
}

TEST(SoundRun, MusicKeysInTheSpeechLoopToggleTheMusicAndTheSpeechGoesOn) {
  pc::MachineConfig config = with_speech();
  config.fx_driver = true;
  MediaRun run(long_speech(), config);
  SpeechWatch watch(run.s());
  run.s().key(224 + 3, 0x324D);  // 'M'
  uint16_t music_on = 1, stored = 1;
  run.s().at(224 + 4, [&](pc::Machine&, zolk::Program& p) {
    music_on = p.music.music_on;
    stored = zolk::config_get(p, "MUSIK");
  });
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(music_on, 0);
  EXPECT_EQ(stored, 0);
  EXPECT_GT(watch.loop, 10u);
  EXPECT_NEAR(static_cast<double>(watch.loop), 4.0 * 70.086 - 224, 2.0);
}

TEST(SoundRun, TheCreditsFadeTheMusicAndWaitForTheDriverThenItIsRemoved) {
  MediaRun run({}, with_music());
  const Timeline t(run.spec_);
  ASSERT_EQ(run.s().run(), 0);
  const auto& fx = run.s().trace(pc::trace_key::kFxCalls);
  auto fade = std::find(fx.begin(), fx.end(), 0x19u);
  ASSERT_NE(fade, fx.end());
  EXPECT_EQ(std::count(fx.begin(), fx.end(), 0x19u), 1);
  EXPECT_GT(std::count(fade, fx.end(), 0x12u), 1);  // polled until the fade is done
  // The driver's fade of two seconds outlasts the closing fade-out of 32 retraces.
  const double fade_retraces = 2.0 * 70.086;
  EXPECT_NEAR(static_cast<double>(run.s().retraces()),
              static_cast<double>(t.end_uninterrupted() - 32) + fade_retraces, 2.0);
  EXPECT_EQ(run.s().video_mode(), 3);
  EXPECT_EQ(run.s().timer_reload(), 0);
  // The driver is gone: no signature behind INT 64h any more.
  const pc::FarPtr entry = run.s().machine().vector(0x64);
  EXPECT_NE(run.s().machine().memory().read_cstr(entry + 0x12, 8), "FXDRIVER");
}

TEST(SoundRun, AKeyInACreditsPassEndsWithoutTheDriversFade) {
  MediaRun run({}, with_music());
  const uint64_t start = run.skip_then_esc(1);
  run.s().key(start + 32 + 32 + 3, kKeyQ);
  ASSERT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), start + 32 + 32 + 3);
  const auto& fx = run.s().trace(pc::trace_key::kFxCalls);
  EXPECT_EQ(std::count(fx.begin(), fx.end(), 0x19u), 0);
  EXPECT_EQ(std::count(fx.begin(), fx.end(), 0x12u), 0);
  EXPECT_EQ(run.s().video_mode(), 3);
}

// The driver calls made after the retrace `last`, the run's final one: what the main routine
// does on its way out.
std::vector<uint32_t> calls_after(MediaRun& run, uint64_t last, bool* playing_then) {
  size_t made = 0;
  run.s().at(last, [&](pc::Machine& m, zolk::Program&) {
    made = m.trace().seq(pc::trace_key::kFxCalls).size();
    *playing_then = m.device<pc::FxDriver>().playing();
  });
  EXPECT_EQ(run.s().run(), 0);
  EXPECT_EQ(run.s().retraces(), last);
  const auto& fx = run.s().trace(pc::trace_key::kFxCalls);
  return {fx.begin() + static_cast<std::ptrdiff_t>(made), fx.end()};
}

TEST(SoundRun, AClickOutsideTheHotSpotsLeavesTheMusicPlayingForTheMainRoutineToStop) {
  // Reference: a key in the credits' first pass ends the program the same way, through the
  // main routine's stop and unload only.
  MediaRun keyed({}, with_music());
  const uint64_t start = keyed.skip_then_esc(1);
  keyed.s().key(start + 32 + 32 + 3, kKeyQ);
  bool playing = false;
  const std::vector<uint32_t> closing = calls_after(keyed, start + 32 + 32 + 3, &playing);
  ASSERT_FALSE(closing.empty());

  MediaRun clicked({}, with_music());
  // Pressed and held: the program ends before a release would matter.
  const uint64_t click = Timeline::title_frame(clicked.skip_intro(), 5);
  clicked.s().mouse(click, 146, 150);
  clicked.s().buttons(click, 1);
  EXPECT_EQ(calls_after(clicked, click, &playing), closing);
  EXPECT_TRUE(playing);
  EXPECT_EQ(clicked.s().video_mode(), 3);
  EXPECT_EQ(clicked.s().timer_reload(), 0);
}

}  // namespace
