#include "host/sdl/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::sdl {
namespace {

TEST(AudioOutput, TheQueueKeepsTheLatencyBudget) {
  for (uint32_t rate : {22050u, 44100u, 48000u}) {
    auto levels = AudioOutput::levels_for_rate(rate);
    const double ms = 1000.0 / rate;
    // The cushion outlasts one retrace's worth of samples (14.3 ms) plus what the device takes
    // at a time, and a sample's way to the speaker stays under 60 ms: the chunk it comes in,
    // the queue at its highest, and the device buffer.
    EXPECT_GE(levels.target_frames * ms, 14.3 / 2 + levels.device_buffer_frames * ms) << rate;
    EXPECT_LT(14.3 + levels.target_frames * ms + levels.slack_frames * ms + levels.device_buffer_frames * ms, 60.0) << rate;
    EXPECT_LE(levels.device_buffer_frames * ms, 6.0) << rate;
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
