// The terminal the programs print to, where Windows and Unix differ.
#pragma once

#include <cstdio>

namespace platform {

// Whether standard error is a terminal (on Windows a console).
bool stderr_is_terminal();
// Ends a progress line written with "\r": clears it with an escape code where the terminal
// takes them, else with spaces (an older Windows console).
void clear_progress_line(std::FILE* out);
// For a program built for a window (zolk.exe on Windows, which has no console of its own):
// standard output and error that go nowhere are sent to the console of the command prompt
// that started it, so that --help, --version and messages show there. Nothing elsewhere.
void attach_parent_console();

}  // namespace platform
