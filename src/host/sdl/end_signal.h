// SIGINT and SIGTERM end the window's run with exit code 128 + the signal's number, as shells
// expect of a program a signal ended. SDL turns both into a quit event, which wakes the
// window's event wait; the handler put in front of SDL's remembers which signal it was.
#pragma once

namespace host::sdl {

// After SDL_Init. Signals the process ignores stay ignored.
void watch_end_signals();

// The signal that asked the run to end, or 0.
int end_signal();

}  // namespace host::sdl
