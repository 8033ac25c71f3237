#include "host/sdl/sdl_pacer.h"


namespace host::sdl {

void SdlPacer::wait_until(uint64_t tick) {
  auto deadline = deadline_of(tick) + shift_;
  auto now = Clock::now();
  if (deadline > now) {
    lag_ = Clock::duration{0};
    if (tick < run_ahead_limit_ && deadline - now <= kMaxRunAhead) return;
    if (idle_hook_) idle_hook_(tick);
    sleep_until(deadline);
    return;
  }
  lag_ = now - deadline;
  if (lag_ > kMaxLag) {
    shift_ += lag_;
    lag_ = Clock::duration{0};
  }
  if (now - last_poll_ >= kBehindPollInterval) poll_events();
  if (paused_) shift_ += stay_paused();
}

void SdlPacer::sleep_until(Clock::time_point deadline) {
  for (;;) {
    if (paused_) {
      auto paused_for = stay_paused();
      shift_ += paused_for;
      deadline += paused_for;
    }
    auto now = Clock::now();
    if (now >= deadline) break;
    // Rounded up to SDL's milliseconds: one wake-up, at most a millisecond late (deadlines are
    // absolute, so lateness does not add up).
    auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(remaining_ms))) handler_(event);
  }
  last_poll_ = Clock::now();
}

void SdlPacer::poll_events() {
  SDL_Event event;
  while (!paused_ && SDL_PollEvent(&event)) handler_(event);
  last_poll_ = Clock::now();
}

SdlPacer::Clock::duration SdlPacer::stay_paused() {
  auto start = Clock::now();
  SDL_Event event;
  while (paused_ && SDL_WaitEvent(&event)) handler_(event);
  return Clock::now() - start;
}

}  // namespace host::sdl
