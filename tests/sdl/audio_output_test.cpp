#include "host/sdl/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::sdl {
namespace {

TEST(AudioOutput, TheQueueKeepsTheLatencyBudget) {
  for (uint32_t rate : {22050u, 44100u, 48000u}) {
    auto levels = AudioOutput::levels_for_rate(rate);
    const double ms = 1000.0 / rate;
    const double buffer_ms = levels.device_buffer_frames * ms;
    // The fill just before a chunk is kept near the target less one device buffer; it stays above
    // empty, and a sample's way to the speaker (that fill at its highest, one device buffer in the
    // queue and one in the device) stays under 60 ms.
    const double low_ms = levels.target_frames * ms - buffer_ms;
    EXPECT_GT(low_ms - levels.slack_frames * ms, 1.0) << rate;
    EXPECT_LT(low_ms + levels.slack_frames * ms + 2 * buffer_ms, 60.0) << rate;
    // A device buffer of about 20 ms, so that a sound server is woken seldom.
    EXPECT_GE(buffer_ms, 14.0) << rate;
    EXPECT_LE(buffer_ms, 27.0) << rate;
    // A retrace's chunk fits on top of the highest fill before it, and the fill a chunk may go in
    // behind (the bound less the chunk) keeps the way to the speaker under 60 ms even while the
    // queue is off its level.
    EXPECT_GE(levels.max_frames * ms, low_ms + levels.slack_frames * ms + buffer_ms + 14.3) << rate;
    EXPECT_LT(levels.max_frames * ms - 14.3 + buffer_ms, 60.0) << rate;
    EXPECT_EQ(levels.device_buffer_frames & (levels.device_buffer_frames - 1), 0u) << "a power of two";
    EXPECT_GT(levels.max_frames, levels.target_frames + levels.slack_frames);
  }
}

TEST(AudioOutput, TheFirstSamplesGoInBehindTheCushion) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::string error;
  auto audio = AudioOutput::open(44100, &error);
  ASSERT_TRUE(audio) << error;
  std::vector<int16_t> chunk(630 * 2, 1000);
  audio->queue(chunk.data(), 630);
  const auto& levels = audio->levels();
  // The device may have taken one buffer already.
  EXPECT_GE(audio->queued_frames() + levels.device_buffer_frames, levels.target_frames + 630);
  EXPECT_LE(audio->queued_frames(), levels.target_frames + 630);
  EXPECT_EQ(audio->refills(), 0u);
  audio.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace host::sdl
