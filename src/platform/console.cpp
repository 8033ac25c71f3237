/*
 * Unix side of the console helpers, built on isatty and terminal escape codes.
 */
#include "platform/console.h"

#include <unistd.h>

namespace platform {

bool stderr_is_terminal() { return ::isatty(2) == 1; }

void clear_progress_line(std::FILE* out) { std::fputs("\r\033[K", out); }

void set_up_console() {}

}  // namespace platform
