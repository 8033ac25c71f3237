#include "host/web/web_pacer.h"

#include <chrono>
#include <cmath>

#include "host/retrace_rate.h"
#include "host/web/page_bridge.h"

namespace host::web {

namespace {

constexpr double kSlotMs = std::chrono::duration<double, std::milli>(kRetracePeriod).count();

}  // namespace

void WebPacer::wait_until(uint64_t tick) {
  for (;;) {
    take_input_();
    const double due = static_cast<double>(tick) * 1000.0 / static_cast<double>(pc::kPitHz) + shift_ms_;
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
