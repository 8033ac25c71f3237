/*
 * Windows side of the console helpers: it probes the standard handles and the console mode to
 * choose between escape codes and spaces, and to decide which streams need reopening.
 */
#include <io.h>
#include <windows.h>

#include "platform/console.h"

namespace platform {

namespace {

bool takes_escapes() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(h, &mode)) return false;
  // Succeeds if the mode is already on or can be switched on now; older consoles refuse the flag.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
      SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool goes_nowhere(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

}  // namespace

bool stderr_is_terminal() { return _isatty(2) != 0; }

void clear_progress_line(std::FILE* out) {
  if (takes_escapes()) {
    std::fputs("\r\033[K", out);
    return;
  }
  std::fputs("\r                                                                               \r", out);
}

void set_up_console() {
  SetConsoleOutputCP(CP_UTF8);
  const bool out = goes_nowhere(STD_OUTPUT_HANDLE), err = goes_nowhere(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The code page belongs to a console, so the earlier call did not cover the one just attached.
  SetConsoleOutputCP(CP_UTF8);
  if (out) std::freopen("CONOUT$", "w", stdout);
  if (err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace platform
