#include "host/sdl/sdl_pacer.h"

namespace host::sdl {

SdlPacer::Host SdlPacer::sdl_host() {
  return {[] { return Clock::now(); },
          [](SDL_Event& event, int timeout_ms) {
            if (timeout_ms == 0) return SDL_PollEvent(&event) == 1;
            if (timeout_ms < 0) return SDL_WaitEvent(&event) == 1;
            return SDL_WaitEventTimeout(&event, timeout_ms) == 1;
          }};
}

void SdlPacer::wait_until(uint64_t tick) {
  auto deadline = deadline_of(tick) + shift_;
  auto wall = now();
  if (deadline > wall) {
    lag_ = Clock::duration{0};
    if (tick < run_ahead_limit_ && deadline - wall <= kMaxRunAhead) return;
    if (idle_hook_) idle_hook_(tick);
    sleep_until(deadline);
    return;
  }
  lag_ = wall - deadline;
  if (lag_ > kMaxLag) {
    shift_ += lag_;
    lag_ = Clock::duration{0};
  }
  if (wall - last_poll_ >= kBehindPollInterval) poll_events();
  if (paused_) shift_ += stay_paused();
}

void SdlPacer::sleep_until(Clock::time_point deadline) {
  for (;;) {
    if (paused_) {
      auto paused_for = stay_paused();
      shift_ += paused_for;
      deadline += paused_for;
    }
    auto wall = now();
    if (wall >= deadline) break;
    // Rounded up to SDL's milliseconds: one wake-up, at most a millisecond late (deadlines are
    // absolute, so lateness does not add up).
    auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - wall).count();
    SDL_Event event;
    if (host_.wait_event(event, static_cast<int>(remaining_ms))) handler_(event);
  }
  last_poll_ = now();
}

void SdlPacer::poll_events() {
  SDL_Event event;
  while (!paused_ && host_.wait_event(event, 0)) handler_(event);
  last_poll_ = now();
}

SdlPacer::Clock::duration SdlPacer::stay_paused() {
  auto start = now();
  SDL_Event event;
  while (paused_ && host_.wait_event(event, -1)) handler_(event);
  return now() - start;
}

}  // namespace host::sdl
