// The window's time, in one object: how the machine's virtual time follows the wall clock, when
// the process sleeps and takes host events, when a changed picture is shown, and when the
// machine's sound goes to the sound output and how late it is. README.md in this folder
// follows one frame and one sample through it.
//
// - Sleeping: while the machine waits for the wall clock, the process sleeps on the clock alone
//   and on waking takes the host events that came meanwhile (one pump of SDL's queue), handing
//   each to the front-end; a sleep is cut into pieces of at most two retraces, so input is taken
//   within two retraces. The handler may pause the run (the clock then blocks on the event queue
//   until resumed, and the paused time is let go) or end it by throwing pc::MachineStop.
// - Running ahead: the process wakes at most once per retrace. After a retrace the machine runs
//   on without waiting to the next retrace, or to the one after it while the picture stands
//   still (counted from a retrace reached on time: at most two retraces ahead of the wall clock).
// - A changed picture is held until its retrace is due, so that it is shown on time.
// - The sound: the machine's sound collects as it is made; just before each sleep the sound up
//   to the tick slept until is made at once and queued in one piece, with how much of it is due
//   already (none when the machine ran ahead; after a stall, what it catches up on).
// - Behind: a machine more than kMaxLag behind lets the lost time go instead of catching up at
//   full speed; one more than a retrace behind draws nothing until caught up.
// - Unpaced: run_unpaced_until(tick) lets the machine run as fast as it can up to `tick` (no
//   sleeps, no drawing, its sound dropped), then go on paced from there.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/retrace_rate.h"
#include "pc/realtime_pacer.h"

namespace pc {
class Mixer;
}

namespace host::sdl {

class AudioOutput;

class WindowClock final : public pc::RealtimePacer {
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

  // Where the clock takes the time, its sleep and host events from: the steady clock and SDL's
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

  explicit WindowClock(EventHandler handler, Host host = sdl_host());
  ~WindowClock() override;
  WindowClock(const WindowClock&) = delete;
  WindowClock& operator=(const WindowClock&) = delete;

  // The machine's wait for virtual time `tick` (pc::Pacer).
  void wait_until(uint64_t tick) override;

  // At a retrace: true when its frame is to be drawn (the machine is within a retrace of the
  // wall clock, and not running unpaced).
  bool drawing() const { return lag_ <= kRetracePeriod && !unpaced(); }
  // A changed picture at retrace `retrace`: sleeps until the retrace is due, however far ahead
  // the machine may run (the sound up to it goes out first, as before any sleep).
  void hold_frame(uint64_t retrace);
  // After retrace `retrace`, whose picture changed (`showing`) or stood still: how far the
  // machine runs on without waiting.
  void after_retrace(uint64_t retrace, bool showing);
  // True when the machine is at `tick` before the wall clock is (it ran ahead).
  bool reached_ahead(uint64_t tick) { return due(tick) > now(); }

  // The machine's sound goes to `audio` from now on: what `mixer` makes, at the volume set.
  void attach_sound(pc::Mixer& mixer, AudioOutput& audio);
  void set_volume(int percent) { volume_ = percent; }
  int volume() const { return volume_; }

  // Pausing (called by the event handler) takes effect at once, within the current wait; the
  // sound output pauses with it.
  void set_paused(bool paused);
  bool paused() const { return paused_; }
  // The machine runs as fast as it can, drawing nothing and its sound dropped, until virtual
  // time `tick`; from there on it is paced again, the wall time it took let go.
  void run_unpaced_until(uint64_t tick) { unpaced_until_ = tick; }
  bool unpaced() const { return unpaced_until_ != 0; }

  // The wall time at which `tick` is due.
  Clock::time_point due(uint64_t tick) { return deadline_of(tick) + shift_; }
  // How far behind the wall clock the machine was at its last wait (zero when on time).
  Clock::duration lag() const { return lag_; }
  // Wall time let go of: pauses, stalls beyond kMaxLag and unpaced runs.
  Clock::duration time_let_go() const { return shift_; }

 protected:
  void sleep_until(Clock::time_point deadline) override;
  Clock::time_point now() const override { return host_.now(); }

 private:
  // Makes the sound up to `tick` and queues it (before a sleep until `tick`).
  void flush_sound(uint64_t tick);
  // A wait while running unpaced; false once `tick` is past the unpaced stretch.
  bool pass_unpaced(uint64_t tick);
  // Handles every event waiting now.
  void poll_events();
  // Blocks while paused; returns the time spent.
  Clock::duration stay_paused();

  EventHandler handler_;
  Host host_;
  uint64_t run_ahead_limit_ = 0;  // the machine runs without waiting up to this tick
  uint64_t unpaced_until_ = 0;    // 0: paced
  bool paused_ = false;
  Clock::duration shift_{0};
  Clock::duration lag_{0};
  Clock::time_point last_poll_{};

  pc::Mixer* mixer_ = nullptr;
  AudioOutput* audio_ = nullptr;
  int volume_ = 100;
  std::vector<int16_t> pending_sound_;  // interleaved stereo made and not queued yet
  bool sound_started_ = false;
};

}  // namespace host::sdl
