/*
 * Runs the emulated machine without a window and gathers what it did. run_headless connects the
 * outputs, the replay and the retrace listener before the program starts, since frames and program
 * output are captured through those callbacks. The listener can end the run by throwing, and a
 * stopped run and a finished one go through the same reading of the machine's final state.
 * summary_json then formats such a result as text and does not need the machine.
 */
#include "host/headless/headless_run.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "host/boot.h"
#include "host/text_rows.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/fx_driver.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/pit.h"
#include "pc/realtime_pacer.h"

namespace host {

namespace {

constexpr int kExitStopped = 124;

}  // namespace

HeadlessResult run_headless(const HeadlessOptions& options) {
  HeadlessResult result;
  pc::Machine m(options.machine);
  pc::RealtimePacer realtime;
  if (options.machine.pacing == pc::Pacing::Realtime) m.clock().set_pacer(&realtime);
  m.device<pc::Dos>().set_output_sink([&result](uint16_t handle, std::string_view bytes) {
    if (handle == 2) result.standard_error.append(bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), handle == 2 ? stderr : stdout);
  });

  if (options.audio_sink) {
    const uint64_t from = options.from_retrace;
    // The smaller value keeps the warm-up within the run: with from at 600, the default gives 600,
    // the whole stretch from the start, and a setting of 100 gives 100.
    sound_from(m, from, std::min(from, options.sound_warm_up_retraces), options.audio_sink);
  }

  Replay replay(m, options.script, options.from_retrace, {}, options.unscripted_enter_after_retraces);
  pc::Frame frame;  // filled again at each retrace that needs it
  // The last frame hashed: a frame with the same pixels and palette has the same hash, and
  // comparing them costs a fraction of hashing them (most retraces change nothing).
  pc::Frame hashed;
  uint64_t hashed_value = 0;
  bool hashed_any = false;
  // The order in here matters. until_retrace is tested before any output and max_retraces after
  // it: with a limit of 100, the last frame offered is 99 for the first and 100 for the second.
  // The replay is told of the retrace after the frame has been taken.
  m.vga().add_retrace_listener([&](const pc::Vga& vga) {
    uint64_t n = vga.retrace_count();
    if (options.until_retrace && n >= options.until_retrace) throw pc::MachineStop{"until"};
    // An interval of 0 turns the sink off here, before it could become a divisor.
    const bool sink_wants =
        options.frame_sink && options.frame_sink_every && n % options.frame_sink_every == 0;
    if (replay.at_or_past(n) && (options.record_frame_hashes || !options.shots.empty() || sink_wants)) {
      vga.snapshot_into(frame);
      if (sink_wants) options.frame_sink(frame);
      if (options.record_frame_hashes) {
        // hashed holds no real frame at first, so hashed_any forces the first hash.
        if (!hashed_any || !pc::same_pixels_and_dac(frame, hashed)) {
          hashed_value = pc::frame_hash(frame);
          hashed.pixels = frame.pixels;
          hashed.dac = frame.dac;
          hashed_any = true;
        }
        // A reused hash is added again, which keeps one entry for each recorded retrace and lets a
        // position stand for a retrace number.
        result.frame_hashes.push_back(hashed_value);
      }
      for (const auto& [at, receive] : options.shots)
        if (at == n) receive(frame);
    }
    replay.on_retrace(n);
    if (options.max_retraces && n >= options.max_retraces) throw pc::MachineStop{"retrace limit"};
  });
  if (options.attach) options.attach(m);

  try {
    // The listener's throw passes up through run_program, so no exit code comes back and the catch
    // supplies one. Exceptions of other types leave run_headless.
    result.exit_code = run_program(m, options.program_args, {}, options.started);
  } catch (const pc::MachineStop&) {
    result.stopped = true;
    result.exit_code = kExitStopped;
  }

  result.retraces = m.vga().retrace_count();
  result.scenes = replay.scenes();
  result.video_mode = m.memory().read8(pc::bda::kVideoMode);
  result.timer_reload = m.pit().reload();
  result.dac_is_default = m.vga().dac() == pc::vga_default_palette();
  result.text_cells = m.device<pc::BiosVideo>().report_text_screen().cells;
  // Built from the cells just stored, so it has to follow them.
  result.text_screen = text_rows(result.text_cells.data());
  const auto* fx = m.find_device<pc::FxDriver>();
  // A null pointer, when the machine has no such device, counts as not resident.
  result.fx_resident = fx && fx->signature_at_vector();
  result.fx_calls = m.trace().seq(pc::trace_key::kFxCalls);
  result.voice_calls = m.trace().seq(pc::trace_key::kVoiceCalls);
  result.timer_writes = m.trace().seq(pc::trace_key::kTimerWrites);
  result.mode_sets = m.trace().seq(pc::trace_key::kModeSets);
  result.fx_calls_total = m.trace().recorded(pc::trace_key::kFxCalls);
  result.voice_calls_total = m.trace().recorded(pc::trace_key::kVoiceCalls);
  result.timer_writes_total = m.trace().recorded(pc::trace_key::kTimerWrites);
  result.mode_sets_total = m.trace().recorded(pc::trace_key::kModeSets);
  return result;
}

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

template <class T>
std::string json_array(const std::vector<T>& values) {
  std::string out = "[";
  // The separator goes before each value but the first: 3 and 7 give [3, 7], and no values give
  // [].
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

}  // namespace

std::string summary_json(const HeadlessResult& r) {
  std::ostringstream o;
  o << "{\n";
  o << "  \"exit_code\": " << r.exit_code << ",\n";
  o << "  \"stopped\": " << (r.stopped ? "true" : "false") << ",\n";
  o << "  \"retraces\": " << r.retraces << ",\n";
  // Streamed as it is, a uint8_t would print as a character instead of a number.
  o << "  \"video_mode\": " << int{r.video_mode} << ",\n";
  o << "  \"timer_reload\": " << r.timer_reload << ",\n";
  o << "  \"dac_is_default\": " << (r.dac_is_default ? "true" : "false") << ",\n";
  o << "  \"text_screen\": [";
  for (size_t i = 0; i < r.text_screen.size(); ++i)
    o << (i ? ",\n    " : "\n    ") << json_string(r.text_screen[i]);
  o << "\n  ],\n";
  o << "  \"fx_resident\": " << (r.fx_resident ? "true" : "false") << ",\n";
  // The lists hold at most the trace's first values; the totals count them all.
  o << "  \"fx_calls\": " << json_array(r.fx_calls) << ",\n";
  o << "  \"fx_calls_total\": " << r.fx_calls_total << ",\n";
  o << "  \"voice_calls\": " << json_array(r.voice_calls) << ",\n";
  o << "  \"voice_calls_total\": " << r.voice_calls_total << ",\n";
  o << "  \"timer_writes\": " << json_array(r.timer_writes) << ",\n";
  o << "  \"timer_writes_total\": " << r.timer_writes_total << ",\n";
  o << "  \"mode_sets\": " << json_array(r.mode_sets) << ",\n";
  o << "  \"mode_sets_total\": " << r.mode_sets_total << ",\n";
  // The scenes as the program named them, with the first retrace that shows each.
  o << "  \"scenes\": [";
  // Scene names come from the program, so they are escaped like the screen rows.
  for (size_t i = 0; i < r.scenes.size(); ++i)
    o << (i ? ", " : "") << "{\"retrace\": " << r.scenes[i].retrace
      << ", \"name\": " << json_string(r.scenes[i].name) << "}";
  o << "]\n";
  o << "}\n";
  return o.str();
}

}  // namespace host
