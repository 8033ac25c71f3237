// Real-time pacing in the browser on the worker's own clock (the run's time, pauses left out,
// see page_bridge.h). The machine runs up to the end of the present retrace slot, then sleeps
// until the slot of its next event: the worker wakes at most once a retrace, at once for input
// or a pause, and never while paused.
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
  void run_unpaced_until(uint64_t tick) { unpaced_until_ = tick; }
  bool unpaced() const { return unpaced_until_ != 0; }
  // From here on virtual time `tick` is due now, at the end of the present slot (a run that
  // reached a seek's target).
  void resume_at(uint64_t tick);

  // How far behind the run's time the machine was at its last wait (negative: ahead, by at
  // most a retrace).
  double lag_ms() const { return lag_ms_; }

 private:
  std::function<void()> take_input_;
  uint64_t unpaced_until_ = 0;
  double shift_ms_ = 0;
  double lag_ms_ = 0;
};

}  // namespace host::web
