// The machine's single clock: virtual time in PIT input ticks (1 193 182 Hz).
// Devices schedule events on it; time passes only when the program waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace pc {

inline constexpr uint64_t kPitHz = 1193182;

// Decides how virtual time relates to the wall clock. Called before time moves to `tick`.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void wait_until(uint64_t tick) = 0;
};

// Virtual pacing: time jumps to the next event at once. Never reads the wall clock.
class VirtualPacer final : public Pacer {
 public:
  void wait_until(uint64_t) override {}
};

class Clock {
 public:
  using Callback = std::function<void()>;
  // Called whenever time moves forward, before the events due at the new time run.
  using TimeListener = std::function<void(uint64_t from_tick, uint64_t to_tick)>;

  uint64_t now() const { return now_; }

  uint64_t schedule(uint64_t at_tick, Callback cb);
  void cancel(uint64_t id);
  uint64_t next_event_tick() const;

  // Moves time to the next event and runs every event due then. False when none is scheduled.
  bool advance_to_next_event();
  // Runs every event due up to `tick`, then sets the time to `tick`.
  void advance_to(uint64_t tick);

  void set_pacer(Pacer* pacer) { pacer_ = pacer ? pacer : &virtual_pacer_; }
  Pacer& pacer() { return *pacer_; }
  void add_time_listener(TimeListener listener) { listeners_.push_back(std::move(listener)); }

 private:
  void move_time_to(uint64_t tick);
  void run_due();

  uint64_t now_ = 0;
  uint64_t next_id_ = 1;
  std::map<std::pair<uint64_t, uint64_t>, Callback> queue_;  // (tick, id) -> callback
  std::map<uint64_t, uint64_t> tick_of_;                     // id -> tick
  std::vector<TimeListener> listeners_;
  VirtualPacer virtual_pacer_;
  Pacer* pacer_ = &virtual_pacer_;
  bool running_events_ = false;
};

}  // namespace pc
