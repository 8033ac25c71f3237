// The terminal the programs print to, where Windows and Unix differ.
#pragma once

#include <cstdio>

namespace platform {

// Whether standard error is a terminal (on Windows a console).
bool stderr_is_terminal();
// Ends a progress line written with "\r": clears it with an escape code where the terminal
// takes them, else with spaces (an older Windows console).
void clear_progress_line(std::FILE* out);
// At the start of main. On Windows the console shows what the programs print as UTF-8, and a
// program built for a window (zolk.exe, which has no console of its own) sends standard output
// and error that go nowhere to the console of the command prompt that started it, so that
// --help, --version and messages show there. Nothing elsewhere.
void set_up_console();

}  // namespace platform
