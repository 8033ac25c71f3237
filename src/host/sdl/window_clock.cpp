#include "host/sdl/window_clock.h"

#include <algorithm>
#include <thread>

#include "host/sdl/audio_output.h"
#include "host/sdl/volume.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace host::sdl {

WindowClock::Host WindowClock::sdl_host() {
  return {[] { return Clock::now(); },
          [](Clock::time_point deadline) { std::this_thread::sleep_until(deadline); },
          [](SDL_Event& event) { return SDL_PollEvent(&event) == 1; },
          [](SDL_Event& event) { return SDL_WaitEvent(&event) == 1; }};
}

WindowClock::WindowClock(EventHandler handler, Host host)
    : handler_(std::move(handler)), host_(std::move(host)) {}

WindowClock::~WindowClock() {
  if (mixer_) mixer_->set_sink({});
}

void WindowClock::wait_until(uint64_t tick) {
  // Paused between two waits (at a retrace a step stopped at): the machine stops here.
  if (paused_) shift_ += stay_paused();
  if (unpaced() && pass_unpaced(tick)) return;
  auto deadline = due(tick);
  auto wall = now();
  if (deadline > wall) {
    lag_ = Clock::duration{0};
    if (tick < run_ahead_limit_ && deadline - wall <= kMaxRunAhead) return;
    flush_sound(tick);
    sleep_until(deadline);
    return;
  }
  lag_ = wall - deadline;
  if (lag_ > kMaxLag) {
    shift_ += lag_;
    lag_ = Clock::duration{0};
  }
  if (wall - last_poll_ >= kBehindPollInterval) poll_events();
  if (paused_) shift_ += stay_paused();
}

bool WindowClock::pass_unpaced(uint64_t tick) {
  pending_sound_.clear();
  if (tick < unpaced_until_) {
    if (now() - last_poll_ >= kBehindPollInterval) poll_events();
    if (paused_) stay_paused();
    return true;
  }
  // Paced again from here: `tick` is due now, and the wall time the run took is let go.
  unpaced_until_ = 0;
  shift_ += now() - due(tick);
  lag_ = Clock::duration{0};
  return false;
}

void WindowClock::hold_frame(uint64_t retrace) {
  const uint64_t tick = pc::Vga::retrace_start_tick(retrace);
  const auto deadline = due(tick);
  if (deadline <= now()) return;
  flush_sound(tick);
  sleep_until(deadline);
}

void WindowClock::after_retrace(uint64_t retrace, bool showing) {
  // Two retraces on only from one reached on time: from one reached ahead, the machine would
  // otherwise end up further ahead at every still retrace.
  const bool one_only = showing || reached_ahead(pc::Vga::retrace_start_tick(retrace));
  run_ahead_limit_ = pc::Vga::retrace_start_tick(retrace + (one_only ? 1 : 2));
}

void WindowClock::attach_sound(pc::Mixer& mixer, AudioOutput& audio) {
  mixer_ = &mixer;
  audio_ = &audio;
  mixer.set_sink([this](const int16_t* samples, size_t frames) {
    pending_sound_.insert(pending_sound_.end(), samples, samples + frames * 2);
  });
}

void WindowClock::flush_sound(uint64_t tick) {
  if (!audio_) return;
  mixer_->render_until(tick);
  if (pending_sound_.empty()) return;
  if (!sound_started_) {
    // The machine's start, up to its first sleep, ran ahead of the wall clock (its time starts at
    // its first wait): queued, it would stand in front of everything after it.
    sound_started_ = true;
    pending_sound_.clear();
    audio_->keep_fed();
    return;
  }
  apply_volume(pending_sound_.data(), pending_sound_.size(), volume_);
  const auto frames = static_cast<uint32_t>(pending_sound_.size() / 2);
  // The part of it whose time the wall clock has passed already.
  const auto ahead = std::chrono::duration_cast<std::chrono::microseconds>(due(tick) - now());
  const auto ahead_frames =
      static_cast<uint64_t>(std::max<int64_t>(ahead.count(), 0)) * audio_->rate_hz() / 1000000;
  audio_->queue(pending_sound_.data(), frames,
                frames > ahead_frames ? frames - static_cast<uint32_t>(ahead_frames) : 0);
  pending_sound_.clear();
}

void WindowClock::set_paused(bool paused) {
  paused_ = paused;
  if (audio_) audio_->set_paused(paused);
}

void WindowClock::sleep_until(Clock::time_point deadline) {
  for (;;) {
    // A sleep of kMaxEventDelay or less is one wake-up, and the events are taken on it, just
    // before the machine goes on.
    auto wall = now();
    if (wall < deadline) host_.sleep_until(std::min(deadline, wall + kMaxEventDelay));
    poll_events();
    if (paused_) {
      auto paused_for = stay_paused();
      shift_ += paused_for;
      deadline += paused_for;
    }
    if (now() >= deadline) break;
  }
}

void WindowClock::poll_events() {
  SDL_Event event;
  while (!paused_ && host_.poll_event(event)) handler_(event);
  last_poll_ = now();
}

WindowClock::Clock::duration WindowClock::stay_paused() {
  auto start = now();
  SDL_Event event;
  while (paused_ && host_.wait_event(event)) handler_(event);
  return now() - start;
}

}  // namespace host::sdl
