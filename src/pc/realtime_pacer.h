// Real-time pacing: virtual time follows the wall clock. A wait sleeps until the wall clock
// reaches the virtual time of the next event; it never spins.
#pragma once

#include <chrono>

#include "pc/clock.h"

namespace pc {

class RealtimePacer : public Pacer {
 public:
  void wait_until(uint64_t tick) override;

 protected:
  // Sleeps until `deadline`; a front-end overrides it to handle host events meanwhile.
  virtual void sleep_until(std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point deadline_of(uint64_t tick);
  // The wall clock; a front-end may take it from elsewhere (a test's simulated host).
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point origin_;
  uint64_t origin_tick_ = 0;
};

}  // namespace pc
