// The mixer: output frames follow virtual time exactly, nothing is made without a listener
// or with synthesis off, the FM music is heard, identical on every run, and silent when the
// driver is told so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "pc/mixer.h"
#include "sound_bench.h"

namespace {

using sound_testing::FxBench;

// The expected counts fit tick * rate / kPitHz rounded up: tick 1 already owes one frame at each
// rate, and one tick past a full second owes rate + 1.
TEST(Mixer, FramesFollowVirtualTime) {
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u}) {
    EXPECT_EQ(pc::Mixer::frames_before(0, rate), 0u);
    EXPECT_EQ(pc::Mixer::frames_before(1, rate), 1u);
    EXPECT_EQ(pc::Mixer::frames_before(pc::kPitHz, rate), rate);
    EXPECT_EQ(pc::Mixer::frames_before(pc::kPitHz + 1, rate), rate + 1);
    // An hour is 3600 * 1193182 = 4,295,455,200 ticks, just past 2^32, so the count must hold
    // beyond 32 bits and without drift.
    EXPECT_EQ(pc::Mixer::frames_before(3600 * pc::kPitHz, rate), 3600ull * rate);

    pc::MachineConfig c;
    c.audio_rate_hz = rate;
    pc::Machine m(c);
    uint64_t frames = 0;
    m.device<pc::Mixer>().set_sink([&frames](const int16_t*, size_t n) { frames += n; });
    // These are absolute times, and frames keeps its running total between them, so a frame lost
    // or repeated at the seam of two advances shows up. 1193181 and 1193182 straddle the end of
    // the first second.
    for (uint64_t tick : {1ull, 2ull, 1000ull, 65536ull, 1193181ull, 1193182ull, 5000000ull}) {
      m.clock().advance_to(tick);
      EXPECT_EQ(frames, pc::Mixer::frames_before(tick, rate)) << rate << " Hz at " << tick;
    }
  }
}

TEST(Mixer, MakesNothingWithoutASinkOrWithSynthesisOff) {
  pc::MachineConfig c;
  c.synthesize_audio = false;
  pc::Machine m(c);
  int calls = 0;
  m.device<pc::Mixer>().set_sink([&calls](const int16_t*, size_t) { ++calls; });
  m.clock().advance_to(pc::kPitHz);
  EXPECT_EQ(calls, 0);
  // The frame count still follows the clock with synthesis off; only the delivery to the sink
  // stops.
  EXPECT_EQ(m.device<pc::Mixer>().frames_generated(), pc::Mixer::frames_before(pc::kPitHz, c.audio_rate_hz));

  // A sink attached later hears from then on.
  pc::Machine later({});
  later.clock().advance_to(pc::kPitHz);
  uint64_t frames = 0;
  later.device<pc::Mixer>().set_sink([&frames](const int16_t*, size_t n) { frames += n; });
  later.clock().advance_to(2 * pc::kPitHz);
  // Two seconds have passed, but the sink gets only the second one: 88200 - 44100 frames, with
  // none of the first second delivered late.
  EXPECT_EQ(frames, 44100u);
}

std::vector<int16_t> play_song(bool audible_then_silent) {
  pc::MachineConfig c;
  c.audio_rate_hz = 22050;
  FxBench b(c);
  media::CmfSong s = sound_testing::song_at_ticks({0, 25, 50, 75}, 100, 100);
  for (auto& n : s.notes) n.length_ticks = 20;
  b.write_song("SONG.CMF", media::write_cmf(s));
  // An empty result fails the size check in the test below.
  if (b.load("SONG.CMF") != 2) return {};
  std::vector<int16_t> out;
  // Each frame is a left and a right sample, hence twice as many values as frames.
  b.machine().device<pc::Mixer>().set_sink(
      [&out](const int16_t* v, size_t frames) { out.insert(out.end(), v, v + frames * 2); });
  b.fx(0x18, 1);
  if (audible_then_silent) b.fx(0x01);
  b.fx(0x04);
  b.run_for(pc::kPitHz);
  if (audible_then_silent) b.fx(0x03);
  b.run_for(pc::kPitHz);
  return out;
}

int peak(const std::vector<int16_t>& v, size_t from, size_t to) {
  int p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, std::abs(int{v[i]}));
  return p;
}

TEST(Mixer, MusicIsHeardTheSameOnEveryRunAndSilentWhenSilenced) {
  const std::vector<int16_t> a = play_song(true), b = play_song(true);
  // Two channels for two seconds at 22050 Hz make 88200 values, so the halves split where function
  // 03h is called.
  ASSERT_EQ(a.size(), 2u * 2 * 22050);
  EXPECT_EQ(a, b);
  EXPECT_GT(peak(a, 0, a.size() / 2), 2000);
  // A tenth of a second after function 03h nothing is left.
  EXPECT_EQ(peak(a, a.size() / 2 + 2 * 2205, a.size()), 0);
  const std::vector<int16_t> never = play_song(false);
  EXPECT_EQ(peak(never, 0, never.size()), 0);
}

}  // namespace
