// A run's timeline: moments named by retrace or seconds, the scenes the program names as it
// begins them, the run's input as a log of retrace-stamped events, and seeking by replay.
//
// The run is deterministic given its input, so any retrace of it is reached by running the
// program again on a fresh machine with the same input up to there, unpaced and silent
// (milliseconds for the whole sequence). A front-end seeks backwards that way, and forwards by
// running on; playing on after a seek back drops the later part of the log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"
#include "host/script_player.h"
#include "pc/machine_config.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace pc {
class Machine;
}

namespace host {

// --- moments ---

// The retrace on screen `seconds` after the program started (retrace k starts k / 70.086 s in).
uint64_t retrace_at_seconds(double seconds);
// When retrace `retrace` starts, in seconds.
double seconds_at_retrace(uint64_t retrace);
// The shortest seconds text with three decimals ("12.345") that names `retrace` again.
std::string seconds_text(uint64_t retrace);
// A moment as given on a command line or in a link: a retrace count ("876") or seconds with a
// trailing 's' ("12.5s"). Throws std::invalid_argument saying what is wrong.
uint64_t parse_moment(std::string_view text);

// --- scenes ---

struct Scene {
  uint64_t retrace = 0;  // the first retrace that shows it
  std::string name;
};

// Listens to the scenes the program names on `machine` and adds each to `scenes`.
void record_scenes(pc::Machine& machine, std::vector<Scene>& scenes);
// The scene on screen at `retrace`: the last one begun at or before it (nullptr before the first).
const Scene* scene_at(const std::vector<Scene>& scenes, uint64_t retrace);
// The first scene beginning after `retrace`, or the last beginning before it (nullptr if none).
const Scene* next_scene(const std::vector<Scene>& scenes, uint64_t retrace);
const Scene* previous_scene(const std::vector<Scene>& scenes, uint64_t retrace);

// --- the input log ---

// The input of a run, in the order it reaches the machine: each event at the start of its
// retrace (the window and the page stamp live input with the next retrace), as a ScriptPlayer
// delivers it. The key script text of it, read by parse_key_script, replays the run.
class InputLog {
 public:
  const std::vector<ScriptEvent>& events() const { return events_; }
  // Adds an event; one stamped before the last is moved up to it, so the log stays in order, and
  // a mouse move right after another at the same retrace takes its place.
  void add(ScriptEvent event);
  // Drops the events due after `retrace` (playing on after a seek back).
  void drop_after(uint64_t retrace);
  void clear() { events_.clear(); }
  // add() for a log kept in a vector of its own (a headless run's script).
  static void add_to(std::vector<ScriptEvent>& events, ScriptEvent event);
  std::string key_script() const;

 private:
  std::vector<ScriptEvent> events_;
};

// --- seeking ---

// How long before a seek's target the FM chip is rendered unheard, so that notes held across it
// sound as they would after an uninterrupted run: one second. The rest of a replay is silent.
inline constexpr uint64_t kSoundWarmUpRetraces = 70;

// From retrace `from` on, the machine's sound goes to `sink`. The mixer renders only from
// `warm_up_retraces` before it (what comes before `from` is dropped), so the FM chip's envelopes
// have settled; a warm-up of `from` or more renders everything and gives, from `from` on, exactly
// the samples of an uninterrupted run. Call before the program starts.
void sound_from(pc::Machine& machine, uint64_t from, uint64_t warm_up_retraces, pc::Mixer::Sink sink);

// A replay to `target`: made on a machine fresh from power-on before the program starts, it
// hands the input to the machine at its retraces (a ScriptPlayer; by default no Enter for an
// empty key wait, as a live run has none) and records the scenes. Until `target` the machine
// keeps the virtual pacing it starts with. The front-end calls on_retrace from its own retrace
// listener once it has taken the frame: the frame at each retrace start is the one before that
// retrace's input, in every front-end alike. At `target`, before its input, `arrive` is called:
// the front-end takes the machine over there (its pacer, its sound, the picture), or throws
// pc::MachineStop to end the run.
class Replay {
 public:
  // `events` kept by reference, as by ScriptPlayer.
  Replay(pc::Machine& machine, const std::vector<ScriptEvent>& events, uint64_t target,
         std::function<void()> arrive, uint64_t enter_after_retraces = 0);
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // At the start of retrace `n`.
  void on_retrace(uint64_t n);

  uint64_t target() const { return target_; }
  // False while the machine is still short of `target` at retrace `n`.
  bool at_or_past(uint64_t n) const { return n >= target_; }
  bool arrived() const { return arrived_; }
  const std::vector<Scene>& scenes() const { return scenes_; }

 private:
  ScriptPlayer player_;
  uint64_t target_;
  std::function<void()> arrive_;
  bool arrived_ = false;
  std::vector<Scene> scenes_;
};

// The frame at the start of retrace `target` of a run with `log` as its input, replayed on a fresh
// machine of `config` (its pacing and sound left out); nothing when the program ends before.
std::optional<pc::Frame> frame_at(pc::MachineConfig config, const std::vector<std::string>& program_args,
                                  const InputLog& log, uint64_t target);

// What a projection of a run shows: its scenes and how long it lasts.
struct RunOutline {
  std::vector<Scene> scenes;
  uint64_t retraces = 0;  // where it ended (or `limit`)
  bool ended = false;     // the program ended before `limit`
};

// Runs the program on a fresh machine of `config` (virtual time, no sound) with `log` as its
// input and no input after it (a blocking key read with none left gets Enter), up to `limit`
// retraces: the scenes a front-end's bar marks. About the cost of a seek to the end.
RunOutline outline_run(pc::MachineConfig config, const std::vector<std::string>& program_args,
                       const std::vector<ScriptEvent>& log, uint64_t limit);

}  // namespace host
