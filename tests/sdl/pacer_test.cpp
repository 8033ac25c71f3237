#include "host/sdl/sdl_pacer.h"

#include <gtest/gtest.h>

#include <thread>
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

TEST(SdlPacer, PausedTimeIsNotMadeUpForAfterwards) {
  drain_events();
  SdlPacer* self = nullptr;
  SdlPacer pacer([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) self->set_paused(e.user.code == 1);
  });
  self = &pacer;
  pacer.wait_until(0);
  push_user_event(1);  // pause
  std::thread resume([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    push_user_event(2);
  });
  pacer.wait_until(10 * kTicksPerMs);
  resume.join();
  EXPECT_FALSE(pacer.paused());
  EXPECT_GE(pacer.time_let_go(), std::chrono::milliseconds(60));
  // The clock goes on from where it stood: the next 10 ms of virtual time take about 10 ms,
  // not nothing (which catching up on the pause would give).
  auto start = SdlPacer::Clock::now();
  pacer.wait_until(20 * kTicksPerMs);
  EXPECT_GE(SdlPacer::Clock::now() - start, std::chrono::milliseconds(5));
}

TEST(SdlPacer, AMachineFarBehindLetsTheLostTimeGo) {
  drain_events();
  SdlPacer pacer([](const SDL_Event&) {});
  pacer.wait_until(0);
  std::this_thread::sleep_for(SdlPacer::kMaxLag + std::chrono::milliseconds(50));
  pacer.wait_until(1);  // long overdue
  EXPECT_GE(pacer.time_let_go(), SdlPacer::kMaxLag);
  auto start = SdlPacer::Clock::now();
  pacer.wait_until(10 * kTicksPerMs);  // paced again from now on
  EXPECT_GE(SdlPacer::Clock::now() - start, std::chrono::milliseconds(5));
}

TEST(SdlPacer, BetweenRetracesTheMachineRunsAheadAndSleepsOnceUntilTheNext) {
  drain_events();
  SdlPacer pacer([](const SDL_Event&) {});
  std::vector<uint64_t> idle_ticks;
  pacer.set_idle_hook([&](uint64_t tick) { idle_ticks.push_back(tick); });
  pacer.wait_until(0);
  const uint64_t next_retrace = 14 * kTicksPerMs;
  pacer.run_ahead_until(next_retrace);
  auto start = SdlPacer::Clock::now();
  for (uint64_t ms = 1; ms < 14; ++ms) pacer.wait_until(ms * kTicksPerMs);  // timer events
  EXPECT_LT(SdlPacer::Clock::now() - start, std::chrono::milliseconds(5));
  EXPECT_TRUE(idle_ticks.empty());
  pacer.wait_until(next_retrace);
  EXPECT_GE(SdlPacer::Clock::now() - start, std::chrono::milliseconds(13));
  EXPECT_EQ(idle_ticks, (std::vector<uint64_t>{next_retrace}));
  // Without a later limit, every event is waited for again.
  pacer.wait_until(next_retrace + 5 * kTicksPerMs);
  EXPECT_GE(SdlPacer::Clock::now() - start, std::chrono::milliseconds(18));
  EXPECT_EQ(idle_ticks.size(), 2u);
}

}  // namespace
}  // namespace host::sdl
