// zolk: the program in an SDL2 window. Its command line is the program's own, one optional
// directory prefix for ZOLKVAR.DAT; the current directory is the game directory. The window's
// own options come from the settings file, and from the command line over it.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/boot.h"
#include "host/sdl/end_signal.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/settings.h"
#include "host/sdl/window_run.h"
#include "host/sdl/x11_errors.h"
#include "host/timeline.h"
#include "media/printable.h"
#include "platform/console.h"
#include "platform/utf8.h"
#include "zolk_version.h"

namespace {

constexpr int kExitUsage = 64;
// Also returned when run_in_window throws, so this code alone doesn't tell a missing display from
// a run that failed.
constexpr int kExitNoDisplay = 69;

// The help names the settings file and the capture folder as they resolve here: the rules
// behind them differ between systems (XDG on Linux, the known folders on Windows).
void print_help() {
  // Found by the same calls main makes, so the text shows the defaults of a run in this
  // environment. The settings file is not read, so a capture-dir set there doesn't show.
  const host::sdl::Environment env = host::sdl::process_environment();
  const std::string capture = platform::utf8_of(host::sdl::default_capture_dir(env));
  const std::string settings = platform::utf8_of(host::sdl::settings_path(env));
  // The two %s take capture and then settings, in the order of their places in the text. The text
  // is a format string, so a literal percent sign in it has to be doubled.
  std::printf(
      "usage: zolk [options] [PREFIX]\n"
      "\n"
      "Runs the title sequence in a window. The current directory is the game directory (the\n"
      "media, zolkdata.PC and ZOLKVAR.DAT); PREFIX is put in front of ZOLKVAR.DAT as given.\n"
      "\n"
      "options (each also a line 'key = value' of the settings file, without the dashes):\n"
      "  --scale N          window of 320x240 times N, 1..16, at most what the desktop shows\n"
      "                     (default: about three quarters of the desktop)\n"
      "  --fullscreen       start in full screen\n"
      "  --volume N         sound volume 0..100 (default 100)\n"
      "  --mute             no sound\n"
      "  --capture-dir DIR  screenshots go to DIR, created when needed (default here:\n"
      "                     %s)\n"
      "  --stats            at the end, pacing, CPU and audio queue figures on standard error\n"
      "  --start N|Ts       start paused at retrace N, or at the one on screen T seconds in\n"
      "                     (12.5s), reached by running the sequence there unseen\n"
      "  --hashes FILE      at the end, the frame hash of every retrace of the run as it\n"
      "                     stands, one a line, as 'zolktool run --hashes' writes them\n"
      "  --keys-out FILE    at the end, the run's input as a key script ('zolktool run --keys')\n"
      "  --version          the version\n"
      "  --help, -h         this text\n"
      "  --                 end of options (for a PREFIX starting with '-')\n"
      "\n"
      "settings file here: %s, e.g.\n"
      "  scale = 3\n"
      "  fullscreen = no\n"
      "  volume = 70\n"
      "  capture-dir = ~/Pictures/zolk\n"
      "  mute = no\n"
      "\n"
      "the program's keys:\n"
      "  any key but M during the intro   skip to the title screen\n"
      "  arrow keys, Enter                move the pointer in steps of 8, click\n"
      "  mouse                            point; a click on a button starts it, a click\n"
      "                                   elsewhere ends the program\n"
      "  Esc on the title screen          the credits\n"
      "  M                                music on or off\n"
      "  any key on an error message      end\n"
      "\n"
      "the window's keys:\n"
      "  F12 or Ctrl+F5                   screenshot zolkNNNN.png into the capture folder\n"
      "  Pause or Alt+Pause               pause; any key but those below resumes\n"
      "  Alt+Enter                        full screen or window\n"
      "  Ctrl+F11, Ctrl+F12               volume down, up (the title shows it)\n"
      "  Ctrl+F9 or Ctrl+Q                end the run, as closing the window does\n"
      "  Tab                              the scene bar over the picture (click or drag it to seek)\n"
      "  I                                the overlay: retrace, time, scene, music, pointer, colours\n"
      "  while paused: . and ,            a retrace forward, back\n"
      "  while paused: Shift+. Shift+,    the next scene, the start of this or the last one\n"
      "  while paused: Home               the start\n"
      "\n"
      "Closing the window ends the run with 0, or on an error message with the program's exit\n"
      "code; SIGINT and SIGTERM end it with 128 + the signal's number.\n",
      capture.c_str(), settings.c_str());
}

// SDL falls back to an invisible video driver when there is no display; that counts as none
// unless it was asked for by name (SDL_VIDEODRIVER).
bool has_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // Any name counts, even dummy or offscreen, so a run without a visible window can be asked for
  // on purpose. main calls this only after SDL_Init succeeded, so SDL has accepted the name by
  // then.
  if (asked && *asked) return true;
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The display SDL was asked to open, as the person would name it.
std::string display_tried() {
  std::string tried;
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = SDL_getenv(name);
    // Both variables are listed when both are set, for example WAYLAND_DISPLAY=wayland-0,
    // DISPLAY=:0. An empty one counts as not set.
    if (value && *value) tried += std::string(tried.empty() ? "" : ", ") + name + "=" + value;
  }
  return tried.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : tried;
}

int usage_error(const std::string& message) {
  // The message may quote an argument as it was typed, so it goes through media::printable before
  // it reaches the terminal.
  std::fprintf(stderr, "zolk: %s\n(zolk --help shows the usage)\n", media::printable(message).c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the arguments are read, because the help, the version and usage errors already
  // print.
  platform::set_up_console();
  using host::sdl::parse_whole;
  host::sdl::WindowRunOptions options;
  // Holds only what the command line names. The other fields stay empty, so that merged can tell
  // an option left out from one that was given.
  host::sdl::Settings given;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument by moving i on, whatever it looks like: in --scale --mute the second
    // word is the value of --scale and is refused as a number. Null means the command line ended.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h" || arg == "-help")) {
      // Ends at once: arguments before this one have been checked, later ones are not looked at,
      // and a faulty settings file can't keep the help from being shown.
      print_help();
      return 0;
    } else if (!options_done && arg == "--version") {
      std::printf("zolk %s\n", kZolkVersion);
      return 0;
    } else if (!options_done && arg == "--fullscreen") {
      given.fullscreen = true;
    } else if (!options_done && arg == "--mute") {
      given.mute = true;
    } else if (!options_done && arg == "--stats") {
      options.stats = true;
    } else if (!options_done && arg == "--scale") {
      const char* v = value();
      // Stores the result and tests it in one step; an empty result means that v is not a whole
      // number within the range.
      if (!v || !(given.scale = parse_whole(v, 1, 16)))
        return usage_error("--scale wants a whole number 1..16");
    } else if (!options_done && arg == "--volume") {
      const char* v = value();
      // The test asks whether a number was read, not whether it is other than zero, so --volume 0
      // is accepted.
      if (!v || !(given.volume = parse_whole(v, 0, 100)))
        return usage_error("--volume wants a whole number 0..100");
    } else if (!options_done && arg == "--start") {
      const char* v = value();
      if (!v) return usage_error("--start needs a retrace number or seconds such as 12.5s");
      try {
        // A moment of 0 is raised to 1, so an explicit --start never hands on 0.
        options.start_retrace = std::max<uint64_t>(host::parse_moment(v), 1);
      } catch (const std::invalid_argument& e) {
        return usage_error(std::string("--start: ") + e.what());
      }
    } else if (!options_done && (arg == "--hashes" || arg == "--keys-out")) {
      const char* v = value();
      // An empty argument, such as a quoted shell variable that is not set leaves, is refused like
      // a missing one.
      if (!v || !*v) return usage_error(arg + " needs a file");
      (arg == "--hashes" ? options.hashes_path : options.keys_out_path) = platform::path_from_utf8(v);
    } else if (!options_done && arg == "--capture-dir") {
      const char* v = value();
      if (!v || !*v) return usage_error("--capture-dir needs a folder");
      given.capture_dir = platform::path_from_utf8(v);
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      // A PREFIX starting with '-' comes after "--": a mistyped option never opens the window.
      return usage_error("unknown option " + arg);
    } else if (!options.program_args.empty()) {
      return usage_error("one PREFIX at most");
    } else {
      // A lone dash also gets here as a PREFIX, since the test for unknown options wants more than
      // one character.
      options.program_args.push_back(arg);
    }
  }

  try {
    // The result is not used. The call is made so that a PREFIX that is too long ends as a usage
    // error here, before SDL starts.
    host::command_line(options.program_args);
  } catch (const std::invalid_argument& e) {
    return usage_error(std::string("PREFIX is too long: ") + e.what());
  }
  const host::sdl::Environment env = host::sdl::process_environment();
  host::sdl::Settings from_file;
  std::string error;
  // An error in the settings file ends the program even when the command line gives the same
  // setting, because the file is read before the two are merged.
  if (!host::sdl::load_settings(host::sdl::settings_path(env), env, &from_file, &error))
    return usage_error(error);
  const host::sdl::Settings settings = host::sdl::merged(from_file, given);
  // 0 lies outside the 1..16 that --scale accepts, so it can stand for no scale having been
  // chosen.
  options.window.scale = settings.scale.value_or(0);
  options.window.fullscreen = settings.fullscreen.value_or(false);
  options.volume = settings.volume.value_or(100);
  options.mute = settings.mute.value_or(false);
  options.capture_dir = settings.capture_dir.value_or(host::sdl::default_capture_dir(env));

  // Before SDL's video starts: SDL keeps the handler it finds, calls it for errors it does not
  // expect, and puts it back as it shuts down, just before the late error is read.
  host::sdl::tolerate_events_sent_to_closed_windows();
  int init = 0;
  {
    // Lives only for this block, so it is gone before the message about a missing display is
    // written to standard error.
    host::sdl::QuietStderr quiet;
    init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  // has_display is asked only after a successful start, since the current video driver is known
  // only then.
  if (init != 0 || !has_display()) {
    std::fprintf(stderr, "zolk: no display (%s: %s); 'zolktool run' runs the program without one\n",
                 display_tried().c_str(), init != 0 ? SDL_GetError() : "only an invisible video driver");
    // Comes after the message, which still needs the text of SDL_GetError. It is also needed when
    // SDL_Init succeeded but brought up only an invisible driver.
    SDL_Quit();
    return kExitNoDisplay;
  }
  // Has to follow SDL_Init: SDL installs its handler only where a signal still has the default
  // one. Watched any earlier, SIGINT and SIGTERM would be remembered, but no quit event would wake
  // the window.
  host::sdl::watch_end_signals();
  int code = 0;
  try {
    // A standard exception is caught here rather than leaving main, so SDL_Quit below runs after a
    // failed run as well and the failure becomes a message and an exit code.
    code = host::sdl::run_in_window(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolk: %s\n", media::printable(e.what()).c_str());
    code = kExitNoDisplay;
  }
  SDL_Quit();
  return code;
}
