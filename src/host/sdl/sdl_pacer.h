// Real-time pacing for the window: while the machine waits for the wall clock, the process
// sleeps on the clock alone, and on waking takes the host events that came meanwhile (one pump
// of SDL's queue) and hands each to the front-end; a sleep is cut into pieces of at most two
// retraces, so input is taken within two retraces. (SDL_WaitEventTimeout pumps SDL's queue three
// times a wait: with X11, 14 reads of the connection and a poll for each sleep.) The handler may
// pause the run (the pacer then blocks on the event queue until it is resumed, with no
// wake-ups, and the paused time is not made up for) or end it by throwing pc::MachineStop.
//
// The machine wakes the process at most once per retrace, not at every timer event: after a
// retrace it runs on without waiting up to the limit the front-end sets (the next retrace, or
// the one after it while the picture stands still; at most two retraces ahead of the wall
// clock), and then sleeps until that is due. A picture that changed is held until its retrace
// is due, so it is shown on time. Before each sleep the idle hook runs with the tick slept until
// (the window queues the sound up to it in one piece).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "host/retrace_rate.h"
#include "pc/realtime_pacer.h"

namespace host::sdl {

class SdlPacer final : public pc::RealtimePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using EventHandler = std::function<void(const SDL_Event&)>;

  // When the machine falls this far behind the wall clock (a stalled host, a dragged window),
  // the lost time is let go instead of being caught up at full speed.
  static constexpr std::chrono::milliseconds kMaxLag{100};
  // How often host events are still taken while the machine runs behind the wall clock.
  static constexpr std::chrono::milliseconds kBehindPollInterval{5};
  // How far ahead of the wall clock the machine may run: two retraces.
  static constexpr std::chrono::microseconds kMaxRunAhead = 2 * kRetracePeriod;
  // The longest sleep without taking host events: input waits at most two retraces (one while
  // the picture changes, as the machine then sleeps every retrace).
  static constexpr std::chrono::microseconds kMaxEventDelay = kMaxRunAhead;

  // Where the pacer takes the time, its sleep and host events from: the steady clock and SDL's
  // event queue in the window, a simulated host in tests.
  struct Host {
    std::function<Clock::time_point()> now;
    // Sleeps until `deadline`, taking no events.
    std::function<void(Clock::time_point deadline)> sleep_until;
    // Takes the next event that came before the call began (SDL_PollEvent: the host's new events
    // are read once, at the first call after the last one that returned false); false when none.
    std::function<bool(SDL_Event& event)> poll_event;
    // Waits as long as it takes for the next event.
    std::function<bool(SDL_Event& event)> wait_event;
  };
  static Host sdl_host();

  explicit SdlPacer(EventHandler handler, Host host = sdl_host())
      : handler_(std::move(handler)), host_(std::move(host)) {}

  void wait_until(uint64_t tick) override;

  // Lets the machine run without waiting until `tick` (a coming retrace), as far as kMaxRunAhead.
  void run_ahead_until(uint64_t tick) { run_ahead_limit_ = tick; }
  // After the retrace at `tick`, with the next two starting at `next` and `after_next`: the
  // machine runs on to `after_next` when the picture stands still (`showing` false), else to
  // `next`. The two retraces count from one reached on time: from one reached ahead of the wall
  // clock, only to the next.
  void after_retrace(uint64_t tick, uint64_t next, uint64_t after_next, bool showing) {
    run_ahead_until(showing || reached_ahead(tick) ? next : after_next);
  }
  // True when the machine is at `tick` before the wall clock is (it ran ahead).
  bool reached_ahead(uint64_t tick) { return due(tick) > now(); }
  // Sleeps until `tick` is due however far ahead the machine may run (to show a picture on time);
  // the idle hook runs first, as before any sleep.
  void hold_until(uint64_t tick);
  // The wall time at which `tick` is due.
  Clock::time_point due(uint64_t tick) { return deadline_of(tick) + shift_; }
  // Runs before each sleep until `tick`, when nothing happens in the machine before it.
  using IdleHook = std::function<void(uint64_t tick)>;
  void set_idle_hook(IdleHook hook) { idle_hook_ = std::move(hook); }

  // Called by the event handler: pausing takes effect at once, within the current wait.
  void set_paused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  // How far behind the wall clock the machine was at its last wait (zero when on time).
  Clock::duration lag() const { return lag_; }
  // Wall time let go of: pauses and stalls beyond kMaxLag.
  Clock::duration time_let_go() const { return shift_; }

 protected:
  void sleep_until(Clock::time_point deadline) override;
  Clock::time_point now() const override { return host_.now(); }

 private:
  // Handles every event waiting now.
  void poll_events();
  // Blocks while paused; returns the time spent.
  Clock::duration stay_paused();

  EventHandler handler_;
  Host host_;
  IdleHook idle_hook_;
  uint64_t run_ahead_limit_ = 0;
  bool paused_ = false;
  Clock::duration shift_{0};
  Clock::duration lag_{0};
  Clock::time_point last_poll_{};
};

}  // namespace host::sdl
