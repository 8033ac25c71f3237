// SDL for the tests: the dummy video and audio drivers and the software renderer, so the tests
// run without a display or a sound card.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace host::sdl::testing {

class SdlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

}  // namespace host::sdl::testing
