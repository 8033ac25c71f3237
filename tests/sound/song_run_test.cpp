// A song built from a MIDI file plays in the program: the run's sound holds its notes at the
// times the MIDI file gives them, across a tempo change.
#include <gtest/gtest.h>

#include <cmath>

#include "host/headless/headless_run.h"
#include "media/cmf_writer.h"
#include "media/midi_reader.h"
#include "media/song_from_midi.h"
#include "media/test_media.h"
#include "support/fixture.h"
#include "support/midi_builder.h"

namespace {

using testing_support::MidiTrack;
using testing_support::TempDir;

// Times (s) of the first loud sample after at least 0.2 s of quiet ones.
std::vector<double> onsets(const std::vector<int16_t>& mono, uint32_t rate_hz) {
  int peak = 1;
  for (int16_t v : mono) peak = std::max(peak, std::abs(int{v}));
  std::vector<double> out;
  size_t quiet = rate_hz;  // the run starts quiet
  for (size_t i = 0; i < mono.size(); ++i) {
    if (std::abs(int{mono[i]}) * 10 < peak) {
      ++quiet;
      continue;
    }
    if (quiet >= rate_hz / 5) out.push_back(static_cast<double>(i) / rate_hz);
    quiet = 0;
  }
  return out;
}

TEST(SongRun, NotesOfAMidiFileSoundAtTheirTimesInTheRun) {
  // Quarter notes at 0.5 and 1.5 s (120 bpm), then 60 bpm from 2 s: notes at 3 s and 4 s.
  MidiTrack t;
  t.tempo(0, 500000).event(0, {0xC0, 115}).note(96, 0, 60, 12).note(180, 0, 60, 12).tempo(84, 1000000);
  t.note(96, 0, 60, 12).note(84, 0, 60, 12);
  const auto midi = media::read_midi(testing_support::midi_file(0, 96, {t}));
  TempDir dir;
  media::TestMediaSpec recipe;
  recipe.speech_samples = 100;  // 10 ms of speech at the very start
  media::write_test_media(dir.path(), recipe);
  dir.write("songs/v2intro.cmf", media::write_cmf(media::song_from_midi(midi, {})));

  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.machine.audio_rate_hz = 11025;
  o.max_retraces = 100000;
  std::vector<int16_t> mono;
  o.audio_sink = [&mono](const int16_t* s, size_t frames) {
    for (size_t i = 0; i < frames; ++i) mono.push_back(s[2 * i]);
  };
  ASSERT_EQ(host::run_headless(o).exit_code, 0);
  std::vector<double> times = onsets(mono, 11025);
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times[0], 0.01);  // the speech
  times.erase(times.begin());
  ASSERT_GE(times.size(), 4u);
  const double start = times[1] - 1.5;  // when the program started the song
  EXPECT_GE(start, 0.0);
  EXPECT_LT(start, 0.05);
  const double expected[] = {0.5, 1.5, 3.0, 4.0};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(times[i] - start, expected[i], 0.006) << "note " << i;
}

}  // namespace
