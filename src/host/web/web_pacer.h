// Real-time pacing in the browser: the page's frame loop (requestAnimationFrame) lets the run's
// time go up to the present, and the machine, in its worker, runs up to there and waits for
// the next step, taking the page's input meanwhile. Pauses are the page's: it holds the time.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/clock.h"

namespace host::web {

class WebPacer final : public pc::Pacer {
 public:
  // A machine this far behind the page's time (a stalled tab) lets the lost time go.
  static constexpr double kMaxLagMs = 100;

  explicit WebPacer(std::function<void()> take_input) : take_input_(std::move(take_input)) {}
  void wait_until(uint64_t tick) override;

  // How far behind the page's time the machine was at its last wait.
  double lag_ms() const { return lag_ms_; }

 private:
  std::function<void()> take_input_;
  double shift_ms_ = 0;
  double lag_ms_ = 0;
};

}  // namespace host::web
