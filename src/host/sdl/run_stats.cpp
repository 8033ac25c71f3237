/*
 * Measures a run between two retraces reached on time: the first after the skipped start, and the
 * latest. retrace() notes the wall clock at both, but CPU time and wake-ups only at the first;
 * report() reads those two again, so it belongs on the thread that calls retrace(), soon after the
 * last one. The expected time comes from the machine's own ticks between the same two retraces.
 */
#include "host/sdl/run_stats.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "pc/clock.h"
#include "pc/vga.h"

namespace host::sdl {

void RunStats::retrace(uint64_t number, bool ahead) {
  // A retrace reached ahead changes nothing, so the last number and the last time stay those of
  // one retrace.
  if (number < kSkippedRetraces || ahead) return;
  auto now = Clock::now();
  if (!started_) {
    started_ = true;
    first_retrace_ = number;
    first_wall_ = now;
    first_cpu_s_ = cpu_seconds();
    first_wakeups_ = thread_wakeups();
  }
  last_retrace_ = number;
  last_wall_ = now;
}

std::string RunStats::report(const Extras& extras) const {
  // With a single retrace both spans would be zero, and the rates below divide by them.
  if (!started_ || last_retrace_ == first_retrace_) return "zolk: no retraces to measure\n";
  const uint64_t n = last_retrace_ - first_retrace_;
  const double expected_s = static_cast<double>(pc::Vga::retrace_start_tick(last_retrace_) -
                                                pc::Vga::retrace_start_tick(first_retrace_)) /
      static_cast<double>(pc::kPitHz);
  const double wall_s = std::chrono::duration<double>(last_wall_ - first_wall_).count();
  const double let_go_s = std::chrono::duration<double>(extras.time_let_go).count();
  // Pauses are taken out before comparing with the expected time: 12.005 s of wall time with 2 s
  // let go against 10 s expected gives +0.050 %. The CPU share and the wake-ups are still per
  // second of wall time.
  const double paced_s = wall_s - let_go_s;
  // Measured now, at the end: a little later than the last retrace.
  const double cpu_s = cpu_seconds() - first_cpu_s_;
  const std::optional<uint64_t> last_wakeups = thread_wakeups();
  char wakeups[64] = "";
  if (last_wakeups && first_wakeups_)
    std::snprintf(wakeups, sizeof wakeups, "; %.0f wake-ups a second",
                  static_cast<double>(*last_wakeups - *first_wakeups_) / wall_s);
  char buf[1024];
  int len = std::snprintf(
      buf, sizeof buf,
      "zolk: %llu retraces in %.3f s (%.3f s expected at 70.086 Hz: %+.3f %%; %.3f s paused or let go)\n"
      "zolk: CPU %.3f s, %.1f %% of one core; %llu frames drawn, the first %.0f ms after the window opened"
      "%s\n",
      static_cast<unsigned long long>(n), paced_s, expected_s, (paced_s / expected_s - 1) * 100, let_go_s,
      cpu_s, cpu_s / wall_s * 100, static_cast<unsigned long long>(extras.frames_drawn),
      std::chrono::duration<double, std::milli>(extras.first_frame).count(), wakeups);
  // A failed snprintf gives a negative length, which becomes an empty text.
  std::string out(buf, static_cast<size_t>(std::max(len, 0)));
  if (extras.audio && extras.audio_rate_hz) {
    // At 48000 Hz, for example, 960 frames come out as 20 ms.
    const double ms_per_frame = 1000.0 / extras.audio_rate_hz;
    char underflows[64] = "";
    if (std::string_view(extras.audio_path) == "PulseAudio")
      std::snprintf(underflows, sizeof underflows, " (the server counted %llu underflows)",
                    static_cast<unsigned long long>(extras.server_underflows));
    // Frames beyond the queue's fill are added to the longest wait; when there are none, the
    // buffer figure is labelled as the sink's latency.
    len = std::snprintf(
        buf, sizeof buf,
        "zolk: audio queue (%s) before each chunk: mean %.1f ms, max %.1f ms; %s %.1f ms "
        "(a sample's way to the speaker at most %.1f ms); "
        "%llu refills%s, %llu frames left out (%llu before the device started), "
        "%lld frames left out (-: doubled) to follow the card\n",
        extras.audio_path, extras.mean_fill_frames * ms_per_frame, extras.max_fill_frames * ms_per_frame,
        extras.unseen_frames ? "device buffer" : "sink latency", extras.device_buffer_frames * ms_per_frame,
        (extras.max_wait_frames + extras.unseen_frames) * ms_per_frame,
        static_cast<unsigned long long>(extras.refills), underflows,
        static_cast<unsigned long long>(extras.frames_dropped),
        static_cast<unsigned long long>(extras.frames_dropped_at_start),
        static_cast<long long>(extras.frames_adjusted));
    out.append(buf, static_cast<size_t>(std::max(len, 0)));
  }
  return out;
}

}  // namespace host::sdl
