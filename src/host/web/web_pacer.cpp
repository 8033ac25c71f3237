#include "host/web/web_pacer.h"

#include "host/web/page_bridge.h"

namespace host::web {

void WebPacer::wait_until(uint64_t tick) {
  for (;;) {
    const double due = static_cast<double>(tick) * 1000.0 / static_cast<double>(pc::kPitHz) + shift_ms_;
    const double allowed = page_wait(due);
    take_input_();
    if (allowed >= due) {
      lag_ms_ = allowed - due;
      if (lag_ms_ > kMaxLagMs) {
        shift_ms_ += lag_ms_;
        lag_ms_ = 0;
      }
      return;
    }
  }
}

}  // namespace host::web
