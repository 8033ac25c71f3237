/*
 * Converts between retrace counts and seconds, keeps the input log in order, and replays a run
 * from that log on a fresh machine. Replay ties these together: a retrace listener calls it once
 * per retrace, it fires arrive on reaching the target, and it passes the retrace on to the script
 * player. frame_at and outline_run both build such a machine and end the run early by throwing
 * pc::MachineStop out of arrive, which they catch around run_program. Listeners here hold
 * references to the machine, scenes or replay, so those must outlive the run.
 */
#include "host/timeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "host/boot.h"
#include "host/retrace_rate.h"
#include "pc/machine.h"

namespace host {

// Rounds down to the retrace in progress: at about 70.086 Hz, 12.5 s is 876.075 retraces, giving
// 876. The negated test also sends NaN to 0.
uint64_t retrace_at_seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  // A whole number of nanoseconds, then exact integer arithmetic, so that a time written from
  // a retrace by seconds_text names that retrace again.
  const auto ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
  // 128 bits, because nanoseconds times the rate's numerator can exceed 64.
  const __uint128_t scaled = static_cast<__uint128_t>(ns) * kRetraceRateNum;
  return static_cast<uint64_t>(scaled / (static_cast<__uint128_t>(kRetraceRateDen) * 1000000000u));
}

double seconds_at_retrace(uint64_t retrace) {
  return static_cast<double>(retrace) * kRetraceRateDen / kRetraceRateNum;
}

std::string seconds_text(uint64_t retrace) {
  // The first millisecond at or after the retrace's start: a retrace lasts 14 ms, so it is
  // still that retrace.
  const __uint128_t num = static_cast<__uint128_t>(retrace) * kRetraceRateDen * 1000;
  // Adding the divisor less one rounds up. Retrace 876 starts near 12.4989 s and becomes 12.499,
  // which reads back as 876; rounding down to 12.498 would name 875.
  const auto ms = static_cast<uint64_t>((num + kRetraceRateNum - 1) / kRetraceRateNum);
  std::string frac = std::to_string(ms % 1000);
  // Pads to three digits: 12045 ms must read 12.045, not 12.45.
  frac.insert(0, 3 - frac.size(), '0');
  return std::to_string(ms / 1000) + "." + frac;
}

uint64_t parse_moment(std::string_view text) {
  const std::string shown(text);
  if (text.empty())
    throw std::invalid_argument("a moment is a retrace number or seconds such as 12.5s, not ''");
  if (text.back() == 's') {
    text.remove_suffix(1);
    // Digits with at most one '.', nothing else (no sign, exponent or blank).
    const bool well_formed = !text.empty() && std::count(text.begin(), text.end(), '.') <= 1 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }) &&
        text != ".";
    // strtod, not from_chars: the page's C++ library has no from_chars for floating point.
    const std::string digits(text);
    char* end = nullptr;
    const double seconds = well_formed ? std::strtod(digits.c_str(), &end) : 0;
    // The upper bound keeps the nanosecond count at 1e18 or less, which still fits the signed
    // 64-bit result of llround. The well_formed test comes first because end stays null without a
    // strtod call.
    if (!well_formed || end != digits.c_str() + digits.size() || seconds > 1e9)
      throw std::invalid_argument("'" + shown + "' is not a time in seconds such as 12.5s");
    return retrace_at_seconds(seconds);
  }
  uint64_t retrace = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), retrace);
  // Checking ptr rejects trailing characters, as in "876x"; ec covers a sign, a missing number and
  // a value beyond 64 bits.
  if (ec != std::errc() || ptr != text.data() + text.size())
    throw std::invalid_argument("'" + shown + "' is neither a retrace number nor seconds such as 12.5s");
  return retrace;
}

void record_scenes(pc::Machine& machine, std::vector<Scene>& scenes) {
  machine.set_scene_listener([&machine, &scenes](std::string_view name) {
    // Named between two retraces: the next one is the first to show it.
    scenes.push_back({machine.vga().retrace_count() + 1, std::string(name)});
  });
}

// Returns a pointer into the caller's vector, as do the two functions below, so adding a scene may
// invalidate it. All three rely on the scenes being in ascending retrace order.
const Scene* scene_at(const std::vector<Scene>& scenes, uint64_t retrace) {
  const Scene* at = nullptr;
  for (const Scene& s : scenes)
    if (s.retrace <= retrace) at = &s;
  return at;
}

const Scene* next_scene(const std::vector<Scene>& scenes, uint64_t retrace) {
  for (const Scene& s : scenes)
    if (s.retrace > retrace) return &s;
  return nullptr;
}

const Scene* previous_scene(const std::vector<Scene>& scenes, uint64_t retrace) {
  const Scene* before = nullptr;
  for (const Scene& s : scenes)
    if (s.retrace < retrace) before = &s;
  return before;
}

void InputLog::add(ScriptEvent event) { add_to(events_, event); }

void InputLog::add_to(std::vector<ScriptEvent>& events, ScriptEvent event) {
  if (!events.empty()) {
    ScriptEvent& last = events.back();
    // Clamping precedes the merge test, so a late move can still merge: after a move at 500, one
    // stamped 498 becomes 500 and replaces it. Only the last event is compared, so a key between
    // two moves keeps both.
    event.retrace = std::max(event.retrace, last.retrace);
    // Moves due at one retrace reach the driver together: the last one stands for them.
    if (event.kind == ScriptEvent::Kind::kMouse && last.kind == event.kind && last.retrace == event.retrace) {
      last = event;
      return;
    }
  }
  events.push_back(event);
}

void InputLog::drop_after(uint64_t retrace) {
  // Events at the retrace itself stay.
  std::erase_if(events_, [retrace](const ScriptEvent& e) { return e.retrace > retrace; });
}

std::string InputLog::key_script() const {
  std::string text;
  char line[48];
  for (const ScriptEvent& e : events_) {
    const auto r = static_cast<unsigned long long>(e.retrace);
    switch (e.kind) {
      case ScriptEvent::Kind::kKey:
        std::snprintf(line, sizeof line, "%llu key 0x%04X\n", r, e.key_word);
        break;
      case ScriptEvent::Kind::kMouse:
        std::snprintf(line, sizeof line, "%llu mouse %d %d\n", r, e.x, e.y);
        break;
      case ScriptEvent::Kind::kButtons:
        std::snprintf(line, sizeof line, "%llu buttons %u\n", r, unsigned{e.buttons});
        break;
    }
    text += line;
  }
  return text;
}

void sound_from(pc::Machine& machine, uint64_t from, uint64_t warm_up_retraces, pc::Mixer::Sink sink) {
  auto* mixer = machine.find_device<pc::Mixer>();
  if (!mixer) return;
  // The cut is made in sample frames, counted from the run's start, because a mixer block need not
  // begin on a retrace.
  const uint64_t first_frame = pc::Mixer::frames_before(pc::Vga::retrace_start_tick(from), mixer->rate_hz());
  auto heard = [mixer, first_frame, sink = std::move(sink)](const int16_t* interleaved, size_t frames) {
    // The mixer counts the frames before it hands them over.
    const uint64_t begin = mixer->frames_generated() - frames;
    if (begin + frames <= first_frame) return;
    // Trims the block that straddles the cut: with first_frame 1000 and a block covering 900 to
    // 1155, skip is 100. The pointer moves by twice that, as each frame holds a left and a right
    // sample.
    const size_t skip = begin < first_frame ? static_cast<size_t>(first_frame - begin) : 0;
    sink(interleaved + 2 * skip, frames - skip);
  };
  // Too early for a silent stretch, so render from the start. With a warm-up of 70, from 71 lands
  // here, while from 500 sets the sink at retrace 430. The test also keeps the subtraction below
  // from wrapping.
  if (from <= warm_up_retraces + 1) {
    mixer->set_sink(std::move(heard));
    return;
  }
  const uint64_t start = from - warm_up_retraces;
  machine.vga().add_retrace_listener([mixer, start, heard = std::move(heard)](const pc::Vga& vga) {
    if (vga.retrace_count() == start) mixer->set_sink(heard);
  });
}

Replay::Replay(pc::Machine& machine, const std::vector<ScriptEvent>& events, uint64_t target,
               std::function<void()> arrive, uint64_t enter_after_retraces)
    : player_(machine, events, {}, enter_after_retraces), target_(target), arrive_(std::move(arrive)) {
  // The listener keeps a reference to scenes_, which is why a Replay cannot be copied.
  record_scenes(machine, scenes_);
  if (target_ == 0) {
    arrived_ = true;
    if (arrive_) arrive_();
  }
}

void Replay::on_retrace(uint64_t n) {
  if (!arrived_ && n >= target_) {
    // Set before the call, since arrive may throw. It then also skips the player, so the target
    // retrace's input is not delivered.
    arrived_ = true;
    if (arrive_) arrive_();
  }
  player_.on_retrace(n);
}

namespace {

// A replay's machine: virtual time and no sound, whatever the front-end's own has.
pc::MachineConfig replay_config(pc::MachineConfig config) {
  config.pacing = pc::Pacing::Virtual;
  config.synthesize_audio = false;
  return config;
}

}  // namespace

std::optional<pc::Frame> frame_at(pc::MachineConfig config, const std::vector<std::string>& program_args,
                                  const InputLog& log, uint64_t target) {
  pc::Machine m(replay_config(std::move(config)));
  std::optional<pc::Frame> frame;
  Replay replay(m, log.events(), target, [] { throw pc::MachineStop{"seek target"}; });
  m.vga().add_retrace_listener([&](const pc::Vga& vga) {
    // The snapshot must come before on_retrace, which throws at the target and would leave the
    // frame unset.
    if (replay.at_or_past(vga.retrace_count())) frame = vga.snapshot();
    replay.on_retrace(vga.retrace_count());
  });
  try {
    run_program(m, program_args);
  } catch (const pc::MachineStop&) {
  }
  return frame;
}

RunOutline outline_run(pc::MachineConfig config, const std::vector<std::string>& program_args,
                       const std::vector<ScriptEvent>& log, uint64_t limit) {
  pc::Machine m(replay_config(std::move(config)));
  RunOutline outline;
  Replay replay(
      m, log, limit ? limit : UINT64_MAX, [] { throw pc::MachineStop{"outline limit"}; }, 1);
  m.vga().add_retrace_listener([&replay](const pc::Vga& vga) { replay.on_retrace(vga.retrace_count()); });
  try {
    run_program(m, program_args);
    // Reached only when run_program returns by itself; a MachineStop jumps past it and leaves
    // ended false.
    outline.ended = true;
  } catch (const pc::MachineStop&) {
  }
  outline.scenes = replay.scenes();
  outline.retraces = m.vga().retrace_count();
  return outline;
}

}  // namespace host
