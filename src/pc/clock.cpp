/*
 * Runs scheduled callbacks in order of virtual time. The queue is sorted by tick and then by id,
 * and ids only grow, so events due at the same tick run in the order they were scheduled. A second
 * map finds an event's tick from its id for cancel, so both maps must change together.
 */
#include "pc/clock.h"

#include <stdexcept>

namespace pc {

uint64_t Clock::schedule(uint64_t at_tick, Callback cb) {
  if (at_tick < now_) at_tick = now_;
  uint64_t id = next_id_++;
  queue_.emplace(std::make_pair(at_tick, id), std::move(cb));
  tick_of_[id] = at_tick;
  return id;
}

void Clock::cancel(uint64_t id) {
  auto it = tick_of_.find(id);
  if (it == tick_of_.end()) return;
  queue_.erase({it->second, id});
  tick_of_.erase(it);
}

uint64_t Clock::next_event_tick() const { return queue_.empty() ? now_ : queue_.begin()->first.first; }

void Clock::move_time_to(uint64_t tick) {
  if (tick <= now_) return;
  pacer_->wait_until(tick);
  uint64_t from = now_;
  now_ = tick;
  for (auto& l : listeners_) l(from, tick);
}

void Clock::run_due() {
  // Events run one at a time, so an event may schedule or cancel others freely.
  while (!queue_.empty() && queue_.begin()->first.first <= now_) {
    auto it = queue_.begin();
    // The event leaves both maps before its callback runs, so the callback may schedule itself
    // again, and cancelling its own id does nothing.
    Callback cb = std::move(it->second);
    tick_of_.erase(it->first.second);
    queue_.erase(it);
    cb();
  }
}

bool Clock::advance_to_next_event() {
  if (running_events_) throw std::logic_error("a wait inside an event handler");
  if (queue_.empty()) return false;
  move_time_to(queue_.begin()->first.first);
  running_events_ = true;
  try {
    run_due();
  } catch (...) {
    // Without this reset, an exception from a callback would make each later wait look like a
    // nested one.
    running_events_ = false;
    throw;
  }
  running_events_ = false;
  return true;
}

void Clock::advance_to(uint64_t tick) {
  while (!queue_.empty() && queue_.begin()->first.first <= tick) advance_to_next_event();
  move_time_to(tick);
}

}  // namespace pc
