// zolk: the program in an SDL2 window. Its command line is the program's own, one optional
// directory prefix for ZOLKVAR.DAT; the current directory is the game directory.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/sdl/quiet_stderr.h"
#include "host/sdl/window_run.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoDisplay = 69;

void print_help() {
  std::printf(
      "usage: zolk [options] [PREFIX]\n"
      "\n"
      "Runs the title sequence in a window. The current directory is the game directory (the\n"
      "media, zolkdata.PC and ZOLKVAR.DAT); PREFIX is put in front of ZOLKVAR.DAT as given.\n"
      "\n"
      "options:\n"
      "  --scale N      window of 320x240 times N to start with (default: fits the desktop)\n"
      "  --fullscreen   start in full screen\n"
      "  --mute         no sound\n"
      "  --stats        at the end, pacing, CPU and audio queue figures on standard error\n"
      "  --help         this text\n"
      "  --             end of options (for a PREFIX starting with '-')\n"
      "\n"
      "keys: F12 or Ctrl+F5 screenshot (zolkNNNN.png in the current directory), Pause or\n"
      "Alt+Pause pause (any key resumes), Alt+Enter full screen; closing the window ends the run.\n");
}

// SDL falls back to an invisible video driver when there is no display; that counts as none
// unless it was asked for by name (SDL_VIDEODRIVER).
bool has_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return true;
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "zolk: %s\n(zolk --help shows the usage)\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  host::sdl::WindowRunOptions options;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      print_help();
      return 0;
    } else if (!options_done && arg == "--fullscreen") {
      options.window.fullscreen = true;
    } else if (!options_done && arg == "--mute") {
      options.mute = true;
    } else if (!options_done && arg == "--stats") {
      options.stats = true;
    } else if (!options_done && arg == "--scale") {
      if (i + 1 >= argc) return usage_error("--scale needs a number");
      char* end = nullptr;
      long scale = std::strtol(argv[++i], &end, 10);
      if (*end || scale < 1 || scale > 16) return usage_error("--scale wants a whole number 1..16");
      options.window.scale = static_cast<int>(scale);
    } else if (!options_done && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return usage_error("unknown option " + arg);
    } else if (!options.program_args.empty()) {
      return usage_error("one PREFIX at most");
    } else {
      options.program_args.push_back(arg);
    }
  }

  int init = 0;
  {
    host::sdl::QuietStderr quiet;
    init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  if (init != 0 || !has_display()) {
    std::fprintf(stderr, "zolk: no display (%s); 'zolktool run' runs the program without one\n",
                 init != 0 ? SDL_GetError() : "only an invisible video driver");
    SDL_Quit();
    return kExitNoDisplay;
  }
  int code = 0;
  try {
    code = host::sdl::run_in_window(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolk: %s\n", e.what());
    code = kExitNoDisplay;
  }
  SDL_Quit();
  return code;
}
