// Figures of a run in the window, for measuring the front-end: how closely the retraces kept
// to the wall clock, how much processor time the run took, and how full the audio queue was.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host::sdl {

class RunStats {
 public:
  using Clock = std::chrono::steady_clock;

  // The first second is left out of the figures: start-up work (opening files, the first
  // drawing) makes the first retraces late.
  static constexpr uint64_t kSkippedRetraces = 70;

  // Called at every retrace start with its number; `ahead` when the machine reached it before
  // the wall clock did (running ahead while the picture stands still): only retraces reached on
  // time say when they happened.
  void retrace(uint64_t number, bool ahead);

  struct Extras {
    Clock::duration time_let_go{0};  // pauses and stalls the pacer did not make up for
    uint64_t frames_drawn = 0;
    Clock::duration first_frame{0};  // from the window's opening to its first frame
    bool audio = false;
    const char* audio_path = "";  // "SDL": device buffer; "PulseAudio": the sink's latency
    uint32_t audio_rate_hz = 0, device_buffer_frames = 0;
    uint32_t unseen_frames = 0;  // what a sample waits beyond the queue's fill
    uint64_t refills = 0, frames_dropped = 0, frames_dropped_at_start = 0;
    uint64_t server_underflows = 0;  // PulseAudio's count of the stream found empty
    uint32_t max_wait_frames = 0;    // the most a queued chunk's first sample waited
    double mean_fill_frames = 0;     // the fill in front of each chunk queued, on average
    uint32_t max_fill_frames = 0;    // and at most
    int64_t frames_adjusted = 0;
  };
  std::string report(const Extras& extras) const;

 private:
  static double cpu_seconds();
  // Times the calling thread has blocked (and so been woken again); nothing where the system
  // does not count them.
  static std::optional<uint64_t> thread_wakeups();

  bool started_ = false;
  uint64_t first_retrace_ = 0, last_retrace_ = 0;
  Clock::time_point first_wall_{}, last_wall_{};
  double first_cpu_s_ = 0;
  std::optional<uint64_t> first_wakeups_;
};

}  // namespace host::sdl
