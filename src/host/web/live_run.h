// A run with a person at the page: the web pacer, the page's keys and mouse into the run's input
// log (the same key words and driver calls as the window, stamped with the next retrace and
// handed to the machine there by the log's player), and the pictures, drawn with the shared
// frame renderer, onto the page's canvas. The page's timeline (site/timeline.js) seeks: forwards
// by running on unpaced, backwards by throwing PageSeek, after which the page's entry runs the
// program again on a fresh machine with the log up to there (host/timeline.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/timeline.h"
#include "host/web/page_bridge.h"
#include "host/web/web_pacer.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace zolk {
struct Program;
}

namespace host::web {

// How the program's messages name the game folder on the page.
inline constexpr const char* kPageGameDir = "the chosen files";

// Draws `frame` on the page's canvas.
void present_frame(const pc::Frame& frame);

// The key word of a key from the page: a named key as key scripts name it, or a typed
// character (ASCII with its US scan code, other CP437 characters with scan code 0).
std::optional<uint16_t> key_word_for_page_key(const PageInput& key);

// A seek backwards: the run is to start again and replay the log up to `retrace`.
struct PageSeek {
  uint64_t retrace;
  bool paused;
};

class LiveRun {
 public:
  // Made before the program starts. `log` is the run's input (the headless runner's script, which
  // its player replays up to `target`), kept by reference; the page's input goes into it. The
  // machine is paced from `target` on (at once for 0); `paused_there`: the page holds the run at
  // the target (else the input logged after it is dropped). `outline` makes the scene bar.
  LiveRun(pc::Machine& machine, std::vector<ScriptEvent>& log, uint64_t target, bool paused_there,
          std::function<RunOutline(const std::vector<ScriptEvent>&)> outline);
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // A frame at its retrace: drawn when it differs from the last one drawn, the page has drawn
  // that one, and the machine is not running behind the page's time; the target's frame, and
  // the one a seek forward stops at, always.
  void on_frame(const pc::Frame& frame);
  // While a seek forward runs unpaced its sound is dropped.
  bool unheard() const { return pacer_.unpaced(); }
  void set_program(zolk::Program* program) { program_ = program; }

 private:
  void take_input();
  void seek(uint64_t retrace, bool paused);
  void log(ScriptEvent event);
  void drop_after(uint64_t retrace);
  void arrive(const pc::Frame& frame);
  void send_outline();
  void send_info(const pc::Frame& frame);
  void on_key_wait();

  pc::Machine& machine_;
  std::vector<ScriptEvent>& log_;
  uint64_t target_;
  bool paused_there_;
  std::function<RunOutline(const std::vector<ScriptEvent>&)> outline_;
  WebPacer pacer_;
  zolk::Program* program_ = nullptr;
  bool arrived_ = false;
  std::optional<uint64_t> stop_at_;  // a seek forward shows this retrace
  uint64_t last_button_at_ = 0;      // the retrace the log's last button change is due at
  std::vector<Scene> scenes_;
  size_t outlined_steering_ = SIZE_MAX;  // keys and buttons in the log when the bar was made
  bool shown_any_ = false;
  pc::Frame last_;
  pc::Frame held_;  // a changed picture reached early, shown in its own slot
};

}  // namespace host::web
