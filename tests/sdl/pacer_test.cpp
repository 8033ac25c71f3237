#include "host/sdl/sdl_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/vga.h"

namespace host::sdl {
namespace {

constexpr uint64_t kTicksPerMs = pc::kPitHz / 1000;

// The wall time of `ticks` (below a second), as the pacer reckons it.
constexpr SdlPacer::Clock::duration wall_of(uint64_t ticks) {
  return std::chrono::nanoseconds(ticks * 1'000'000'000 / pc::kPitHz);
}
// The wall time of `ms` times kTicksPerMs ticks (a little under `ms` milliseconds).
constexpr SdlPacer::Clock::duration wall_ms(uint64_t ms) { return wall_of(ms * kTicksPerMs); }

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

// A host whose wall clock moves only while the pacer sleeps or blocks: an event posted for a
// time is there to be taken once the clock has reached it; a blocking wait moves the clock on to
// the next event. Counts the sleeps (the wake-ups of a playing window).
struct SimulatedHost {
  struct Due {
    SdlPacer::Clock::time_point at;
    int32_t code;
  };
  SdlPacer::Clock::time_point clock{std::chrono::hours(1)};
  std::vector<Due> due;  // in time order
  int sleeps = 0;

  void post(std::chrono::microseconds from_now, int32_t code) { due.push_back({clock + from_now, code}); }
  bool take(SDL_Event& event) {
    event = SDL_Event{};
    event.type = SDL_USEREVENT;
    event.user.code = due.front().code;
    due.erase(due.begin());
    return true;
  }
  SdlPacer::Host seam() {
    return {[this] { return clock; },
            [this](SdlPacer::Clock::time_point deadline) {
              ++sleeps;
              clock = std::max(clock, deadline);
            },
            [this](SDL_Event& event) { return !due.empty() && due.front().at <= clock && take(event); },
            [this](SDL_Event& event) {
              if (due.empty()) throw std::logic_error("waits forever with nothing to come");
              clock = std::max(clock, due.front().at);
              return take(event);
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
  host.post(milliseconds(4), 1);   // pause, taken when the sleep ends 10 ms in
  host.post(milliseconds(80), 2);  // resume
  pacer.wait_until(10 * kTicksPerMs);
  EXPECT_FALSE(pacer.paused());
  EXPECT_EQ(pacer.time_let_go(), milliseconds(80) - wall_ms(10));
  EXPECT_EQ(host.clock - start, milliseconds(80));
  EXPECT_EQ(host.sleeps, 1);  // paused, it blocked on the events alone
  // The clock goes on from where it stood: the next 10 ms of virtual time take 10 ms, not
  // nothing (which catching up on the pause would give).
  pacer.wait_until(20 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, milliseconds(80) + wall_ms(20) - wall_ms(10));
  EXPECT_EQ(pacer.lag(), SdlPacer::Clock::duration{0});
}

TEST(SdlPacer, InputIsTakenWithinTwoRetracesOfItsComing) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  SimulatedHost host;
  std::vector<SdlPacer::Clock::time_point> taken;
  SdlPacer pacer([&](const SDL_Event&) { taken.push_back(host.clock); }, host.seam());
  pacer.wait_until(0);
  const auto start = host.clock;
  // A sleep up to the next retrace is one wake-up, and what came meanwhile is taken on it.
  host.post(microseconds(1), 1);
  pacer.wait_until(14 * kTicksPerMs);
  EXPECT_EQ(host.sleeps, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0] - start, wall_ms(14));
  // A longer wait (the machine idle between two timer events) is cut into sleeps of two retraces.
  const std::vector<microseconds> posted = {microseconds(1), microseconds(14'000), microseconds(30'500),
                                            microseconds(85'900)};
  for (size_t i = 0; i < posted.size(); ++i) host.post(posted[i], static_cast<int32_t>(i));
  pacer.wait_until(100 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, wall_ms(100));
  EXPECT_EQ(host.sleeps, 1 + 4);  // 86 ms in sleeps of at most 28.536 ms
  ASSERT_EQ(taken.size(), 1 + posted.size());
  for (size_t i = 0; i < posted.size(); ++i) {
    auto delay = taken[1 + i] - (start + wall_ms(14) + posted[i]);
    EXPECT_GE(delay, SdlPacer::Clock::duration{0}) << i;
    EXPECT_LE(delay, SdlPacer::kMaxEventDelay) << i;
  }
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
  EXPECT_EQ(host.clock - start, wall_ms(10) - wall_of(1));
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
  EXPECT_EQ(host.clock - start, wall_ms(14));
  EXPECT_EQ(idle_ticks, (std::vector<uint64_t>{next_retrace}));
  // Without a later limit, every event is waited for again.
  pacer.wait_until(next_retrace + 5 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, wall_ms(19));
  EXPECT_EQ(idle_ticks.size(), 2u);
}

TEST(SdlPacer, AChangedPictureIsHeldUntilItsRetraceIsDue) {
  SimulatedHost host;
  SdlPacer pacer([](const SDL_Event&) {}, host.seam());
  std::vector<uint64_t> idle_ticks;
  pacer.set_idle_hook([&](uint64_t tick) { idle_ticks.push_back(tick); });
  pacer.wait_until(0);
  const auto start = host.clock;
  const uint64_t retrace = 14 * kTicksPerMs;
  // The picture stood still: the machine runs through the next retrace without a wake-up.
  pacer.run_ahead_until(2 * retrace);
  pacer.wait_until(retrace);
  EXPECT_EQ(host.clock, start);
  // That retrace's picture changed: it waits until the retrace is due, the sound up to it first.
  pacer.hold_until(retrace);
  EXPECT_EQ(host.clock - start, wall_ms(14));
  EXPECT_EQ(idle_ticks, (std::vector<uint64_t>{retrace}));
  EXPECT_EQ(host.sleeps, 1);
  pacer.hold_until(retrace);  // due: nothing to wait for
  EXPECT_EQ(host.sleeps, 1);
}

TEST(SdlPacer, AStillPictureLetsTheMachineRunTwoRetracesAheadAndNoFurther) {
  SimulatedHost host;
  SdlPacer pacer([](const SDL_Event&) {}, host.seam());
  const auto retrace = [](uint64_t n) { return pc::Vga::retrace_start_tick(n); };
  pacer.wait_until(retrace(0));
  const auto start = host.clock;
  // On time at retrace 0, the picture still: on through retrace 1 without a wake-up.
  pacer.after_retrace(retrace(0), retrace(1), retrace(2), false);
  pacer.wait_until(retrace(1));
  EXPECT_EQ(host.sleeps, 0);
  // Retrace 1, reached ahead, still: on only to retrace 2, which is slept for though the
  // machine's work took the wall clock on a little.
  pacer.after_retrace(retrace(1), retrace(2), retrace(3), false);
  host.clock += std::chrono::milliseconds(1);
  pacer.wait_until(retrace(2));
  EXPECT_EQ(host.sleeps, 1);
  EXPECT_EQ(host.clock - start, wall_of(retrace(2) - retrace(0)));
  // On time at retrace 2, the picture changed: the next retrace is slept for.
  pacer.after_retrace(retrace(2), retrace(3), retrace(4), true);
  pacer.wait_until(retrace(3));
  EXPECT_EQ(host.sleeps, 2);
}

}  // namespace
}  // namespace host::sdl
