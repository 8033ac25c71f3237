#include "host/web/web_pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "host/retrace_rate.h"
#include "host/web/page_bridge.h"

namespace host::web {

namespace {

constexpr double kSlotMs = std::chrono::duration<double, std::milli>(kRetracePeriod).count();

double tick_ms(uint64_t tick) { return static_cast<double>(tick) * 1000.0 / static_cast<double>(pc::kPitHz); }

}  // namespace

double WebPacer::due_ms(uint64_t tick) const { return tick_ms(tick) + shift_ms_; }

bool WebPacer::reached_early(uint64_t tick) const { return page_now() < due_ms(tick) - kSlotMs; }

void WebPacer::hold(uint64_t tick, std::function<void()> show) {
  if (held_) std::exchange(held_, nullptr)();
  held_ = std::move(show);
  held_at_ms_ = due_ms(tick) - kSlotMs;
}

void WebPacer::show_held(double now) {
  if (held_ && (now >= held_at_ms_ || page_paused())) std::exchange(held_, nullptr)();
}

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
    const double due = due_ms(tick);
    const double now = page_now();
    show_held(now);
    const double ahead = run_ahead_ ? kSlotMs : 0;
    const double slot_end = (std::floor(now / kSlotMs) + 1) * kSlotMs;
    if (due <= slot_end + ahead) {
      lag_ms_ = now - due;
      if (lag_ms_ > kMaxLagMs) {
        shift_ms_ += lag_ms_;
        lag_ms_ = 0;
      }
      return;
    }
    // Woken where `tick` is reached on time: from there the machine may run ahead again.
    double wake = std::floor(due / kSlotMs) * kSlotMs;
    if (held_) wake = std::min(wake, held_at_ms_);
    page_sleep_until(wake);
  }
}

}  // namespace host::web
