#include "host/sdl/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/sdl_queue_sink.h"
#if ZOLK_HAVE_PULSE
#include "host/sdl/pulse_stream.h"
#endif

namespace host::sdl {
namespace {

TEST(AudioOutput, TheQueueKeepsTheLatencyBudget) {
  std::vector<bool> sinks = {false};
#if ZOLK_HAVE_PULSE
  sinks.push_back(true);
#endif
  for (bool pulse : sinks) {
    for (uint32_t rate : {22050u, 44100u, 48000u}) {
#if ZOLK_HAVE_PULSE
      auto levels = pulse ? PulseStream::levels_for_rate(rate) : SdlQueueSink::levels_for_rate(rate);
#else
      auto levels = SdlQueueSink::levels_for_rate(rate);
#endif
      const double ms = 1000.0 / rate;
      const double buffer_ms = levels.device_buffer_frames * ms;
      // The fill just before a chunk is kept near the target less its unevenness; it stays above
      // running dry, and a sample's way to the speaker (that fill at its highest, the unevenness
      // on top and what the device holds unseen) stays under 60 ms.
      const double low_ms = (levels.target_frames - levels.uneven_frames) * ms;
      const double slack_ms = levels.slack_frames * ms;
      EXPECT_GT(low_ms - slack_ms, levels.dry_frames * ms + 1.0) << pulse << " " << rate;
      EXPECT_LT(low_ms + slack_ms + (levels.uneven_frames + levels.unseen_frames) * ms, 60.0)
          << pulse << rate;
      // A device buffer (or a sink's) of more than 10 ms, so that a sound server is woken seldom.
      EXPECT_GE(buffer_ms, 10.0) << pulse << " " << rate;
      EXPECT_LE(buffer_ms, 27.0) << pulse << " " << rate;
      // A chunk behind the highest fill before it is kept whole, and the longest wait a chunk is
      // let in with keeps the way to the speaker under 60 ms even while the queue is off its level.
      EXPECT_GE(levels.max_wait_frames * ms, low_ms + slack_ms + levels.uneven_frames * ms + 0.9)
          << pulse << rate;
      EXPECT_LT(levels.max_wait_frames * ms + levels.unseen_frames * ms, 60.0) << pulse << " " << rate;
    }
  }
  // An SDL device's buffer is a power of two.
  auto sdl = SdlQueueSink::levels_for_rate(44100);
  EXPECT_EQ(sdl.device_buffer_frames & (sdl.device_buffer_frames - 1), 0u);
}

TEST(AudioOutput, TheFirstSamplesGoInBehindTheCushion) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::string error;
  auto audio = AudioOutput::open(44100, &error);
  ASSERT_TRUE(audio) << error;
  // Two retraces' sound made ahead of the wall clock: kept whole behind the cushion.
  std::vector<int16_t> chunk(1260 * 2, 1000);
  audio->queue(chunk.data(), 1260, 0);
  const auto& levels = audio->levels();
  // The device may have taken one buffer already.
  EXPECT_GE(audio->queued_frames() + levels.device_buffer_frames, levels.target_frames + 1260);
  EXPECT_LE(audio->queued_frames(), levels.target_frames + 1260);
  EXPECT_EQ(audio->refills(), 0u);
  EXPECT_EQ(audio->frames_dropped(), 0u);
  // A chunk due already behind that full queue would wait too long: its start is left out.
  audio->queue(chunk.data(), 630, 630);
  EXPECT_GT(audio->frames_dropped(), 0u);
  audio.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(AudioOutput, AChunkOfCatchingUpAfterRunningDryIsKept) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::string error;
  auto audio = AudioOutput::open(44100, &error);
  ASSERT_TRUE(audio) << error;
  std::vector<int16_t> chunk(1888 * 2, 1000);
  audio->queue(chunk.data(), 630, 0);
  // The machine stalls: the device plays the queue empty.
  for (int i = 0; i < 400 && audio->queued_frames() > 0; ++i) SDL_Delay(5);
  ASSERT_EQ(audio->queued_frames(), 0u);
  // It catches up with three retraces' sound at once, two of them due already: the cushion goes
  // in front, and the chunk, which fills part of the gap itself, is not left out for being long.
  audio->queue(chunk.data(), 1888, 1258);
  EXPECT_EQ(audio->refills(), 1u);
  EXPECT_EQ(audio->frames_dropped(), 0u);
  EXPECT_GT(audio->max_wait_frames(), 0u);
  EXPECT_LE(audio->max_wait_frames(), audio->levels().max_wait_frames);
  audio.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace host::sdl
