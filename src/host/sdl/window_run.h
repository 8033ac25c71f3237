// A run of the program in the window: the machine paced in real time, the picture shown at
// every retrace, host input routed to the machine, the sound on the audio device, the
// front-end's keys (screenshot, pause, full screen, volume, quit), and the end of the run when
// the window is closed; and the timeline: while paused, a step of a retrace or a scene either
// way, and the start; the scene bar and the overlay over the picture (study_view.h). The run's
// input goes into a log, and a seek backwards runs the program again on a fresh machine with the
// log, unpaced and silent, up to there (host/timeline.h).
//
// The program waits for a key only on its error screen; the window's title then says so, and
// closing the window there (or the quit key) is that key, so the run ends with the program's
// exit code. A SIGINT or SIGTERM ends the run with 128 + the signal's number.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/sdl/presenter.h"

namespace host::sdl {

struct WindowRunOptions {
  WindowOptions window;
  bool mute = false;
  int volume = 100;                         // percent
  std::filesystem::path capture_dir = ".";  // where screenshots go, created when needed
  // At the end, figures of the run on standard error: pacing against the wall clock, CPU
  // share, frames drawn, the audio queue.
  bool stats = false;
  std::vector<std::string> program_args;  // the program's own command line
  // The run starts paused at this retrace, reached by replay (0: from the start, playing).
  uint64_t start_retrace = 0;
  // At the end: the frame hash of every retrace of the run as it stands then (a seek back
  // replaces the later part), as `zolktool run --hashes` writes them; and the run's input as a
  // key script, for `zolktool run --keys` to replay.
  std::filesystem::path hashes_path, keys_out_path;
};

// SDL must be initialised with its video subsystem. Returns the program's exit code (0 when
// the window was closed before the program ended). Throws std::runtime_error when the window
// cannot be opened.
int run_in_window(const WindowRunOptions& options);

// The non-blank lines of a text screen (80 x 25 cells) as UTF-8, trailing blank lines and
// trailing blanks of each line left off.
std::vector<std::string> text_screen_lines(const uint8_t* cells);

}  // namespace host::sdl
