// Real-time pacing in the browser on the worker's own clock (the run's time, pauses left out,
// see page_bridge.h). The machine runs up to the end of the present retrace slot, then sleeps
// until the slot of its next event: the worker wakes at most once a retrace, at once for input
// or a pause, and never while paused. While the picture stands still it runs on through the
// next slot too (at most two retraces ahead), waking about half as often; a changed picture it
// reaches that early is held until its own slot, so that it is shown on time.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/clock.h"

namespace host::web {

class WebPacer final : public pc::Pacer {
 public:
  // A machine this far behind the run's time (a stalled tab) lets the lost time go.
  static constexpr double kMaxLagMs = 100;

  explicit WebPacer(std::function<void()> take_input) : take_input_(std::move(take_input)) {}
  void wait_until(uint64_t tick) override;

  // The machine runs as fast as it can until virtual time `tick` (a seek forward), then paced
  // again from there as if it were due now.
  void run_unpaced_until(uint64_t tick) {
    unpaced_until_ = tick;
    held_ = nullptr;
  }
  bool unpaced() const { return unpaced_until_ != 0; }
  // From here on virtual time `tick` is due now, at the end of the present slot (a run that
  // reached a seek's target).
  void resume_at(uint64_t tick);

  // How far behind the run's time the machine was at its last wait (negative: ahead, by at
  // most two retraces).
  double lag_ms() const { return lag_ms_; }

  // Whether the machine may run on through the next slot (the picture stands still).
  void set_run_ahead(bool on) { run_ahead_ = on; }
  // True when virtual time `tick` was reached before its own slot (running ahead).
  bool reached_early(uint64_t tick) const;
  // `show` shows a picture of virtual time `tick` (reached early) once the run's time reaches
  // the slot it is due in, or at once if the page pauses first. A picture held before is shown
  // first.
  void hold(uint64_t tick, std::function<void()> show);

 private:
  double due_ms(uint64_t tick) const;
  // Shows the held picture if its slot has come (or the page paused).
  void show_held(double now);

  std::function<void()> take_input_;
  uint64_t unpaced_until_ = 0;
  double shift_ms_ = 0;
  double lag_ms_ = 0;
  bool run_ahead_ = false;
  std::function<void()> held_;
  double held_at_ms_ = 0;
};

}  // namespace host::web
