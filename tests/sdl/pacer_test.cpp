#include "host/sdl/sdl_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"

namespace host::sdl {
namespace {

constexpr uint64_t kTicksPerMs = pc::kPitHz / 1000;

void push_user_event(int32_t code) {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  e.user.code = code;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void drain_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
}

TEST(SdlPacer, EventsAreHandledWhileTheMachineWaits) {
  drain_events();
  std::vector<int32_t> seen;
  SdlPacer pacer([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) seen.push_back(e.user.code);
  });
  pacer.wait_until(0);  // starts the wall clock
  push_user_event(7);
  push_user_event(8);
  auto start = SdlPacer::Clock::now();
  pacer.wait_until(20 * kTicksPerMs);
  EXPECT_GE(SdlPacer::Clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 8}));
}

TEST(SdlPacer, AHandlerEndsTheRunByThrowingFromTheWait) {
  drain_events();
  SdlPacer pacer([](const SDL_Event& e) {
    if (e.type == SDL_QUIT) throw pc::MachineStop{"window closed"};
  });
  pacer.wait_until(0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(pacer.wait_until(500 * kTicksPerMs), pc::MachineStop);
}

// A host whose wall clock moves only while the pacer waits: an event is delivered when the clock
// reaches its time, and a wait with nothing due moves the clock on by its whole timeout.
struct SimulatedHost {
  struct Due {
    SdlPacer::Clock::time_point at;
    int32_t code;
  };
  SdlPacer::Clock::time_point clock{std::chrono::hours(1)};
  std::vector<Due> due;  // in time order

  void post(std::chrono::milliseconds from_now, int32_t code) { due.push_back({clock + from_now, code}); }
  SdlPacer::Host seam() {
    return {[this] { return clock; },
            [this](SDL_Event& event, int timeout_ms) {
              auto until = clock + std::chrono::milliseconds(timeout_ms);
              if (due.empty() || (timeout_ms >= 0 && due.front().at > until)) {
                if (timeout_ms < 0) throw std::logic_error("waits forever with nothing to come");
                clock = until;
                return false;
              }
              clock = std::max(clock, due.front().at);
              event = SDL_Event{};
              event.type = SDL_USEREVENT;
              event.user.code = due.front().code;
              due.erase(due.begin());
              return true;
            }};
  }
};

TEST(SdlPacer, PausedTimeIsNotMadeUpForAfterwards) {
  using std::chrono::milliseconds;
  SimulatedHost host;
  SdlPacer* self = nullptr;
  SdlPacer pacer(
      [&](const SDL_Event& e) {
        if (e.type == SDL_USEREVENT) self->set_paused(e.user.code == 1);
      },
      host.seam());
  self = &pacer;
  pacer.wait_until(0);  // starts the wall clock
  const auto start = host.clock;
  host.post(milliseconds(0), 1);   // pause
  host.post(milliseconds(80), 2);  // resume
  pacer.wait_until(10 * kTicksPerMs);
  EXPECT_FALSE(pacer.paused());
  EXPECT_EQ(pacer.time_let_go(), milliseconds(80));
  EXPECT_EQ(host.clock - start, milliseconds(90));  // the 10 ms waited for after the pause
  // The clock goes on from where it stood: the next 10 ms of virtual time take 10 ms, not
  // nothing (which catching up on the pause would give).
  pacer.wait_until(20 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, milliseconds(100));
  EXPECT_EQ(pacer.lag(), SdlPacer::Clock::duration{0});
}

TEST(SdlPacer, AMachineFarBehindLetsTheLostTimeGo) {
  using std::chrono::milliseconds;
  SimulatedHost host;
  SdlPacer pacer([](const SDL_Event&) {}, host.seam());
  pacer.wait_until(0);
  host.clock += SdlPacer::kMaxLag + milliseconds(50);  // a stalled host
  pacer.wait_until(1);                                 // long overdue
  EXPECT_GE(pacer.time_let_go(), SdlPacer::kMaxLag);
  const auto start = host.clock;
  pacer.wait_until(10 * kTicksPerMs);  // paced again from now on
  EXPECT_EQ(host.clock - start, milliseconds(10));
}

TEST(SdlPacer, BetweenRetracesTheMachineRunsAheadAndSleepsOnceUntilTheNext) {
  using std::chrono::milliseconds;
  SimulatedHost host;
  SdlPacer pacer([](const SDL_Event&) {}, host.seam());
  std::vector<uint64_t> idle_ticks;
  pacer.set_idle_hook([&](uint64_t tick) { idle_ticks.push_back(tick); });
  pacer.wait_until(0);
  const auto start = host.clock;
  const uint64_t next_retrace = 14 * kTicksPerMs;
  pacer.run_ahead_until(next_retrace);
  for (uint64_t ms = 1; ms < 14; ++ms) pacer.wait_until(ms * kTicksPerMs);  // timer events
  EXPECT_EQ(host.clock, start);                                             // not one wait
  EXPECT_TRUE(idle_ticks.empty());
  pacer.wait_until(next_retrace);
  EXPECT_EQ(host.clock - start, milliseconds(14));
  EXPECT_EQ(idle_ticks, (std::vector<uint64_t>{next_retrace}));
  // Without a later limit, every event is waited for again.
  pacer.wait_until(next_retrace + 5 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, milliseconds(19));
  EXPECT_EQ(idle_ticks.size(), 2u);
}

}  // namespace
}  // namespace host::sdl
