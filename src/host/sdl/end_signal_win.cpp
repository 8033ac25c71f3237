// Windows has no SIGINT or SIGTERM: a console's Ctrl+C counts as SIGINT, Ctrl+Break and the
// console being closed as SIGTERM; each posts SDL's quit event, as SDL does for the signals.
#include <SDL.h>
#include <windows.h>

#include <atomic>

#include "host/sdl/end_signal.h"

namespace host::sdl {

namespace {

constexpr int kSigint = 2, kSigterm = 15;
std::atomic<int> received{0};

BOOL WINAPI on_console_event(DWORD event) {
  received = event == CTRL_C_EVENT ? kSigint : kSigterm;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return TRUE;
}

}  // namespace

void watch_end_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int end_signal() { return received; }

}  // namespace host::sdl
