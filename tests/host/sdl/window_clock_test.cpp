#include "host/sdl/window_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/sdl/sdl_queue_sink.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace host::sdl {
namespace {

constexpr uint64_t kTicksPerMs = pc::kPitHz / 1000;

// The wall time of `ticks` (below a second), as the pacer reckons it.
constexpr WindowClock::Clock::duration wall_of(uint64_t ticks) {
  return std::chrono::nanoseconds(ticks * 1'000'000'000 / pc::kPitHz);
}
// The wall time of `ms` times kTicksPerMs ticks (a little under `ms` milliseconds).
constexpr WindowClock::Clock::duration wall_ms(uint64_t ms) { return wall_of(ms * kTicksPerMs); }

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

TEST(WindowClock, EventsAreHandledWhileTheMachineWaits) {
  drain_events();
  std::vector<int32_t> seen;
  WindowClock pacer([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) seen.push_back(e.user.code);
  });
  pacer.wait_until(0);  // starts the wall clock
  push_user_event(7);
  push_user_event(8);
  auto start = WindowClock::Clock::now();
  pacer.wait_until(20 * kTicksPerMs);
  EXPECT_GE(WindowClock::Clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 8}));
}

TEST(WindowClock, AHandlerEndsTheRunByThrowingFromTheWait) {
  drain_events();
  WindowClock pacer([](const SDL_Event& e) {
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
    WindowClock::Clock::time_point at;
    int32_t code;
  };
  WindowClock::Clock::time_point clock{std::chrono::hours(1)};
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
  WindowClock::Host seam() {
    return {[this] { return clock; },
            [this](WindowClock::Clock::time_point deadline) {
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

TEST(WindowClock, PausedTimeIsNotMadeUpForAfterwards) {
  using std::chrono::milliseconds;
  SimulatedHost host;
  WindowClock* self = nullptr;
  WindowClock pacer(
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
  EXPECT_EQ(pacer.lag(), WindowClock::Clock::duration{0});
}

TEST(WindowClock, InputIsTakenWithinTwoRetracesOfItsComing) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  SimulatedHost host;
  std::vector<WindowClock::Clock::time_point> taken;
  WindowClock pacer([&](const SDL_Event&) { taken.push_back(host.clock); }, host.seam());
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
    EXPECT_GE(delay, WindowClock::Clock::duration{0}) << i;
    EXPECT_LE(delay, WindowClock::kMaxEventDelay) << i;
  }
}

TEST(WindowClock, AMachineFarBehindLetsTheLostTimeGo) {
  using std::chrono::milliseconds;
  SimulatedHost host;
  WindowClock pacer([](const SDL_Event&) {}, host.seam());
  pacer.wait_until(0);
  host.clock += WindowClock::kMaxLag + milliseconds(50);  // a stalled host
  pacer.wait_until(1);                                    // long overdue
  EXPECT_GE(pacer.time_let_go(), WindowClock::kMaxLag);
  const auto start = host.clock;
  pacer.wait_until(10 * kTicksPerMs);  // paced again from now on
  EXPECT_EQ(host.clock - start, wall_ms(10) - wall_of(1));
}

uint64_t retrace(uint64_t n) { return pc::Vga::retrace_start_tick(n); }

TEST(WindowClock, BetweenRetracesTheMachineRunsAheadAndSleepsOnceUntilTheNext) {
  SimulatedHost host;
  WindowClock clock([](const SDL_Event&) {}, host.seam());
  clock.wait_until(retrace(0));
  const auto start = host.clock;
  clock.after_retrace(0, true);
  for (uint64_t ms = 1; ms < 14; ++ms) clock.wait_until(ms * kTicksPerMs);  // timer events
  EXPECT_EQ(host.clock, start);                                             // not one wait
  EXPECT_EQ(host.sleeps, 0);
  clock.wait_until(retrace(1));
  EXPECT_EQ(host.clock - start, wall_of(retrace(1)));
  EXPECT_EQ(host.sleeps, 1);
  // Without a later limit, every event is waited for again.
  clock.wait_until(retrace(1) + 5 * kTicksPerMs);
  EXPECT_EQ(host.clock - start, wall_of(retrace(1) + 5 * kTicksPerMs));
  EXPECT_EQ(host.sleeps, 2);
}

TEST(WindowClock, AChangedPictureIsHeldUntilItsRetraceIsDue) {
  SimulatedHost host;
  WindowClock clock([](const SDL_Event&) {}, host.seam());
  clock.wait_until(retrace(0));
  const auto start = host.clock;
  // The picture stood still: the machine runs through the next retrace without a wake-up.
  clock.after_retrace(0, false);
  clock.wait_until(retrace(1));
  EXPECT_EQ(host.clock, start);
  // That retrace's picture changed: it waits until the retrace is due.
  clock.hold_frame(1);
  EXPECT_EQ(host.clock - start, wall_of(retrace(1)));
  EXPECT_EQ(host.sleeps, 1);
  clock.hold_frame(1);  // due: nothing to wait for
  EXPECT_EQ(host.sleeps, 1);
}

TEST(WindowClock, AStillPictureLetsTheMachineRunTwoRetracesAheadAndNoFurther) {
  SimulatedHost host;
  WindowClock clock([](const SDL_Event&) {}, host.seam());
  clock.wait_until(retrace(0));
  const auto start = host.clock;
  // On time at retrace 0, the picture still: on through retrace 1 without a wake-up.
  clock.after_retrace(0, false);
  clock.wait_until(retrace(1));
  EXPECT_EQ(host.sleeps, 0);
  // Retrace 1, reached ahead, still: on only to retrace 2, which is slept for though the
  // machine's work took the wall clock on a little.
  clock.after_retrace(1, false);
  host.clock += std::chrono::milliseconds(1);
  clock.wait_until(retrace(2));
  EXPECT_EQ(host.sleeps, 1);
  EXPECT_EQ(host.clock - start, wall_of(retrace(2) - retrace(0)));
  // On time at retrace 2, the picture changed: the next retrace is slept for.
  clock.after_retrace(2, true);
  clock.wait_until(retrace(3));
  EXPECT_EQ(host.sleeps, 2);
}

// The hook for seeking and stepping: up to a retrace as fast as the host goes, paced from there
// as if the wall clock had started there.
TEST(WindowClock, AnUnpacedRunNeitherSleepsNorDrawsAndIsPacedFromWhereItEnds) {
  SimulatedHost host;
  WindowClock clock([](const SDL_Event&) {}, host.seam());
  clock.wait_until(retrace(0));
  clock.run_unpaced_until(retrace(100));
  EXPECT_FALSE(clock.drawing());
  for (uint64_t n = 1; n < 100; ++n) {
    clock.wait_until(retrace(n));
    clock.after_retrace(n, true);
    host.clock += std::chrono::microseconds(100);  // the machine's work
  }
  EXPECT_EQ(host.sleeps, 0);
  clock.wait_until(retrace(100));
  EXPECT_FALSE(clock.unpaced());
  EXPECT_TRUE(clock.drawing());
  const auto at_100 = host.clock;
  EXPECT_EQ(clock.due(retrace(100)), at_100);
  clock.after_retrace(100, true);
  clock.wait_until(retrace(101));
  EXPECT_EQ(host.sleeps, 1);
  EXPECT_EQ(host.clock - at_100, wall_of(retrace(101)) - wall_of(retrace(100)));
}

// A device that plays exactly as fast as the wall clock: its queue stays at the level, and it
// keeps the size of each write.
struct LevelSink final : SoundSink {
  Levels kept = SdlQueueSink::levels_for_rate(44100);
  std::vector<uint32_t> writes;
  const char* name() const override { return "test"; }
  const Levels& levels() const override { return kept; }
  bool write(const int16_t*, uint32_t frames) override {
    writes.push_back(frames);
    return true;
  }
  uint32_t queued_frames() const override { return kept.target_frames; }
  bool started() override { return true; }
  bool counts_running_dry() const override { return false; }
  bool set_paused(bool) override { return true; }
};

TEST(WindowClock, TheSoundUpToEachSleepGoesOutInOnePieceWithWhatIsLate) {
  SimulatedHost host;
  pc::Machine machine{pc::MachineConfig{}};
  auto owned = std::make_unique<LevelSink>();
  LevelSink& sink = *owned;
  AudioOutput audio(std::move(owned), 44100);
  WindowClock clock([](const SDL_Event&) {}, host.seam());
  clock.attach_sound(machine.device<pc::Mixer>(), audio);
  const auto frames = [](uint64_t from, uint64_t to) {
    return static_cast<uint32_t>(pc::Mixer::frames_before(retrace(to), 44100) -
                                 pc::Mixer::frames_before(retrace(from), 44100));
  };
  clock.wait_until(retrace(0));
  // The start-up burst up to the first sleep is left out.
  clock.wait_until(retrace(1));
  const size_t before = sink.writes.size();
  // Ahead of the wall clock through a still retrace: the two retraces' sound in one write at the
  // sleep, nothing late, nothing left out.
  clock.after_retrace(1, false);
  clock.wait_until(retrace(2));
  clock.wait_until(retrace(3));
  ASSERT_EQ(sink.writes.size(), before + 1);
  EXPECT_EQ(sink.writes.back(), frames(1, 3));
  EXPECT_EQ(audio.frames_dropped(), 0u);
  // A stall of 10 ms: retrace 4 is passed behind the wall clock (no sleep, the sound waits), and
  // at retrace 5's sleep the part of the two retraces whose time has gone is late: behind the
  // queue's level it would wait too long, so its start is left out and the rest waits no more
  // than the bound.
  clock.after_retrace(3, true);
  host.clock += std::chrono::milliseconds(10) + wall_of(retrace(4) - retrace(3));
  clock.wait_until(retrace(4));
  EXPECT_EQ(sink.writes.size(), before + 1);
  clock.after_retrace(4, true);
  clock.wait_until(retrace(5));
  ASSERT_EQ(sink.writes.size(), before + 2);
  EXPECT_GT(audio.frames_dropped(), 0u);
  EXPECT_EQ(sink.writes.back() + audio.frames_dropped(), frames(3, 5));
  EXPECT_LE(audio.max_wait_frames(), sink.kept.max_wait_frames);
}

}  // namespace
}  // namespace host::sdl
