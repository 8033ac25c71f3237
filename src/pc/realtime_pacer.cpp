#include "pc/realtime_pacer.h"

#include <thread>

namespace pc {

std::chrono::steady_clock::time_point RealtimePacer::deadline_of(uint64_t tick) {
  if (!started_) {
    started_ = true;
    origin_ = now();
    origin_tick_ = tick;
  }
  // Exact to the nanosecond from a fixed origin, so rounding never accumulates into drift.
  uint64_t d = tick - origin_tick_;
  uint64_t ns = d / kPitHz * 1000000000ull + d % kPitHz * 1000000000ull / kPitHz;
  return origin_ + std::chrono::nanoseconds(ns);
}

void RealtimePacer::wait_until(uint64_t tick) {
  auto deadline = deadline_of(tick);
  if (deadline > now()) sleep_until(deadline);
}

void RealtimePacer::sleep_until(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

}  // namespace pc
