// What a run sounds like with the music switch on and off.
#include <gtest/gtest.h>

#include "host/headless/headless_run.h"
#include "media/test_media.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

// Mean absolute sample value of each second of a run's sound.
std::vector<double> loudness_per_second(uint16_t musik, uint32_t rate_hz) {
  TempDir dir;
  media::TestMediaSpec recipe;
  recipe.config = {{"SB_IO", 0x220}, {"SB_INT", 7}, {"MUSIK", musik}};
  media::write_test_media(dir.path(), recipe);
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.machine.audio_rate_hz = rate_hz;
  o.max_retraces = 100000;
  std::vector<int16_t> samples;
  o.audio_sink = [&samples](const int16_t* s, size_t frames) {
    samples.insert(samples.end(), s, s + frames * 2);
  };
  auto r = host::run_headless(o);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<double> out;
  const size_t per_second = size_t{rate_hz} * 2;
  for (size_t at = 0; at + per_second <= samples.size(); at += per_second) {
    double sum = 0;
    for (size_t i = at; i < at + per_second; ++i) sum += std::abs(int{samples[i]});
    out.push_back(sum / static_cast<double>(per_second));
  }
  return out;
}

TEST(MusicAudio, MusicOnIsHeardThroughoutAndMusicOffOnlyWhileTheSpeechPlays) {
  const uint32_t rate = 11025;
  auto on = loudness_per_second(1, rate);
  auto off = loudness_per_second(0, rate);
  ASSERT_GT(on.size(), 10u);
  ASSERT_EQ(on.size(), off.size());
  // The speech sample lasts 0.2 s; from the second second on only the music could sound.
  for (size_t s = 1; s + 3 < on.size(); ++s) {
    EXPECT_GT(on[s], 50.0) << "second " << s;
    EXPECT_EQ(off[s], 0.0) << "second " << s;
  }
  EXPECT_GT(off[0], 0.0);  // the speech
}

}  // namespace
