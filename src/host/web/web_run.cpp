// The page's entry: one run of the program per worker, on the files the page wrote under
// /game, either in real time with a person at the page or in virtual time as `zolktool run`.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/headless/headless_run.h"
#include "host/program_message.h"
#include "host/timeline.h"
#include "host/web/live_run.h"
#include "host/web/page_bridge.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace {

constexpr const char* kGameDir = "/game";
// How far the scene bar's outline of the run looks ahead at most: an hour.
constexpr uint64_t kOutlineLimit = 70ull * 60 * 60;

}  // namespace

// virtual_mode: no pacing and no sound, as fast as it goes; until: stop at that retrace (0: no
// limit); keys: a key script; arg: the program's first argument ("" for none); start: a moment
// ("876" or "12.5s", "" for none) the run starts at, paused (the page holds its clock).
extern "C" EMSCRIPTEN_KEEPALIVE int zolk_web_run(int virtual_mode, double until, const char* keys,
                                                 const char* arg, int audio_rate_hz, const char* start) {
  host::HeadlessOptions o;
  o.machine.game_dir = kGameDir;
  o.max_retraces = static_cast<uint64_t>(until);
  o.record_frame_hashes = true;
  if (arg && *arg) o.program_args.emplace_back(arg);
  uint64_t target = 0;
  try {
    std::istringstream script(keys ? keys : "");
    o.script = host::parse_key_script(script);
    if (start && *start) target = std::max<uint64_t>(host::parse_moment(start), 1);
  } catch (const std::exception& e) {
    host::web::page_error(e.what());
    return 2;
  }
  std::unique_ptr<host::web::LiveRun> live;
  if (!virtual_mode) {
    o.machine.pacing = pc::Pacing::Realtime;
    o.machine.audio_rate_hz = static_cast<uint32_t>(audio_rate_hz);
    o.audio_sink = [&live](const int16_t* samples, size_t frames) {
      if (!live || !live->unheard()) host::web::page_audio(samples, frames);
    };
    o.frame_sink_every = 1;
    o.frame_sink = [&live](const pc::Frame& f) {
      if (live) live->on_frame(f);
    };
    o.started = [&live](zolk::Program& p) { live->set_program(&p); };
    // The input is the person's: a key wait with none gets nothing.
    o.unscripted_enter_after_retraces = 0;
    o.sound_warm_up_retraces = host::kSoundWarmUpRetraces;
  }
  bool paused_there = target != 0;
  const auto outline = [&o](const std::vector<host::ScriptEvent>& log) {
    return host::outline_run(o.machine, o.program_args, log, kOutlineLimit);
  };
  host::HeadlessResult r;
  // A seek backwards starts the run again on a fresh machine, replaying the input up to there.
  for (;;) {
    o.from_retrace = target;
    o.attach = [&](pc::Machine& m) {
      m.vga().add_retrace_listener([](const pc::Vga& vga) { host::web::page_retraces(vga.retrace_count()); });
      if (!virtual_mode)
        live = std::make_unique<host::web::LiveRun>(m, o.script, target, paused_there, outline);
    };
    try {
      r = host::run_headless(o);
      break;
    } catch (const host::web::PageSeek& seek) {
      live.reset();
      target = seek.retrace;
      paused_there = seek.paused;
    } catch (const std::exception& e) {
      host::web::page_error(e.what());
      return 1;
    }
  }
  live.reset();
  // The text screen the program ended on, as the person last saw it in a text mode.
  pc::Frame end;
  end.cells = r.text_cells;
  end.dac = pc::vga_default_palette();
  end.cursor_visible = false;
  host::web::present_frame(end);
  std::string text;
  for (const auto& row : r.text_screen) text += row + "\n";
  host::web::page_result(r.exit_code, r.retraces, host::frame_hashes_text(r.frame_hashes), text,
                         host::program_message_meaning(r.exit_code, r.text_screen, host::web::kPageGameDir));
  return r.exit_code;
}

// The module's start: nothing runs until the worker calls zolk_web_run.
int main() { return 0; }
