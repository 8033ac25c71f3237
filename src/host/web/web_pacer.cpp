#include "host/web/web_pacer.h"

#include <chrono>
#include <cmath>

#include "host/retrace_rate.h"
#include "host/web/page_bridge.h"

namespace host::web {

namespace {

constexpr double kSlotMs = std::chrono::duration<double, std::milli>(kRetracePeriod).count();

double tick_ms(uint64_t tick) { return static_cast<double>(tick) * 1000.0 / static_cast<double>(pc::kPitHz); }

}  // namespace

void WebPacer::resume_at(uint64_t tick) {
  // Due at the end of the present slot: the machine runs on to it without waiting, so nothing
  // after `tick` runs before the page's time moves (a paused page holds it right there).
  // (A microsecond short of it, so that rounding cannot put it past the end.)
  shift_ms_ = (std::floor(page_now() / kSlotMs) + 1) * kSlotMs - tick_ms(tick) - 0.001;
  lag_ms_ = 0;
}

void WebPacer::wait_until(uint64_t tick) {
  if (unpaced_until_) {
    if (tick < unpaced_until_) return;
    unpaced_until_ = 0;
    resume_at(tick);
  }
  for (;;) {
    take_input_();
    if (unpaced_until_ && tick < unpaced_until_) return;  // a seek forward came
    const double due = tick_ms(tick) + shift_ms_;
    const double now = page_now();
    const double slot_end = (std::floor(now / kSlotMs) + 1) * kSlotMs;
    if (due <= slot_end) {
      lag_ms_ = now - due;
      if (lag_ms_ > kMaxLagMs) {
        shift_ms_ += lag_ms_;
        lag_ms_ = 0;
      }
      return;
    }
    page_sleep_until(std::floor(due / kSlotMs) * kSlotMs);
  }
}

}  // namespace host::web
