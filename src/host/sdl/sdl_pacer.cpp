/*
 * Keeps the machine in step with the wall clock by turning ticks into deadlines and sleeping until
 * they come. wait_until and hold_until run the idle hook and then sleep_until, whose loop hands
 * events to the handler. Pauses and long stalls are added to shift_, which due() puts into later
 * deadlines, so that time is not caught up.
 */
#include "host/sdl/sdl_pacer.h"

#include <algorithm>
#include <thread>

namespace host::sdl {

SdlPacer::Host SdlPacer::sdl_host() {
  return {[] { return Clock::now(); },
          [](Clock::time_point deadline) { std::this_thread::sleep_until(deadline); },
          [](SDL_Event& event) { return SDL_PollEvent(&event) == 1; },
          [](SDL_Event& event) { return SDL_WaitEvent(&event) == 1; }};
}

void SdlPacer::wait_until(uint64_t tick) {
  auto deadline = due(tick);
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
    // The whole lag is let go, not just the part over kMaxLag: 130 ms behind moves later deadlines
    // by 130 ms.
    shift_ += lag_;
    lag_ = Clock::duration{0};
  }
  if (wall - last_poll_ >= kBehindPollInterval) poll_events();
  if (paused_) shift_ += stay_paused();
}

void SdlPacer::hold_until(uint64_t tick) {
  auto deadline = due(tick);
  if (deadline <= now()) return;
  if (idle_hook_) idle_hook_(tick);
  sleep_until(deadline);
}

void SdlPacer::sleep_until(Clock::time_point deadline) {
  for (;;) {
    // A sleep of kMaxEventDelay or less is one wake-up, and the events are taken on it, just
    // before the machine goes on.
    auto wall = now();
    if (wall < deadline) host_.sleep_until(std::min(deadline, wall + kMaxEventDelay));
    poll_events();
    if (paused_) {
      auto paused_for = stay_paused();
      shift_ += paused_for;
      // This deadline was worked out before the pause, so it needs the same move as shift_.
      deadline += paused_for;
    }
    if (now() >= deadline) break;
  }
}

void SdlPacer::poll_events() {
  SDL_Event event;
  while (!paused_ && host_.poll_event(event)) handler_(event);
  last_poll_ = now();
}

SdlPacer::Clock::duration SdlPacer::stay_paused() {
  auto start = now();
  SDL_Event event;
  while (paused_ && host_.wait_event(event)) handler_(event);
  return now() - start;
}

}  // namespace host::sdl
