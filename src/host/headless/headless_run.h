// A headless run of the program: virtual pacing, scripted input, captures and a summary.
// Never reads the wall clock (unless real-time pacing is asked for, for measuring).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/key_script.h"
#include "host/timeline.h"
#include "pc/machine_config.h"
#include "pc/vga.h"

namespace pc {
class Machine;
}
namespace zolk {
struct Program;
}

namespace host {

struct HeadlessOptions {
  pc::MachineConfig machine;
  std::vector<std::string> program_args;
  std::vector<ScriptEvent> script;
  uint64_t max_retraces = 0;  // 0: no limit
  // The outputs below (shots, frames, hashes, sound) begin at this retrace: the run up to it is
  // a replay that gives them nothing. The sound from it is exactly that of a whole run.
  uint64_t from_retrace = 0;
  // The FM chip renders (unheard) from this many retraces before from_retrace; by default from
  // the start, so that the sound from there is exactly the whole run's.
  uint64_t sound_warm_up_retraces = UINT64_MAX;
  // The run stops as this retrace starts, before any output of it (0: no such end). Its sound
  // reaches up to that start, so that the last frame sounds as long as it shows.
  uint64_t until_retrace = 0;
  // A blocking key read with no scripted key left gets Enter this many retraces later.
  uint64_t unscripted_enter_after_retraces = 1;
  // Frames wanted: retrace number -> receiver, called with the frame as shown at its start.
  std::vector<std::pair<uint64_t, std::function<void(const pc::Frame&)>>> shots;
  // Receives every frame whose retrace number is a multiple of frame_sink_every.
  std::function<void(const pc::Frame&)> frame_sink;
  uint64_t frame_sink_every = 0;
  bool record_frame_hashes = false;  // hash of every graphics frame at its retrace start
  // Receives the machine's audio output (interleaved stereo 16-bit at machine.audio_rate_hz).
  std::function<void(const int16_t* interleaved, size_t frames)> audio_sink;
  // Called with the machine once the above is attached, before the program starts: a front-end
  // of its own (the web page) sets its pacer, listeners and live input here, and may replace
  // the keyboard's empty-wait answer (Enter once the script's keys are used up).
  std::function<void(pc::Machine&)> attach;
  // Sees the program before it starts (the page's overlay reads its state while it runs).
  std::function<void(zolk::Program&)> started;
};

struct HeadlessResult {
  int exit_code = 0;
  bool stopped = false;  // the retrace limit (or until_retrace) was reached
  uint64_t retraces = 0;
  uint8_t video_mode = 0;
  uint16_t timer_reload = 0;
  bool dac_is_default = false;
  std::vector<std::string> text_screen;  // 25 rows, UTF-8, trailing blanks cut
  bool fx_resident = false;
  // The first pc::Trace::kKeptValues of each, and how many there were in all.
  std::vector<uint32_t> fx_calls, voice_calls, timer_writes, mode_sets;
  uint64_t fx_calls_total = 0, voice_calls_total = 0, timer_writes_total = 0, mode_sets_total = 0;
  std::vector<uint64_t> frame_hashes;      // index r - max(from, 1) for retrace r, when recorded
  std::vector<Scene> scenes;               // the scenes the program named
  std::string standard_error;              // what the program wrote to handles 1 and 2
  std::array<uint8_t, 4000> text_cells{};  // the text screen above as character/attribute pairs
};

HeadlessResult run_headless(const HeadlessOptions& options);
// The summary as one JSON object.
std::string summary_json(const HeadlessResult& result);

}  // namespace host
