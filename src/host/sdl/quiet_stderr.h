// Keeps standard error quiet for a while: the sound and video libraries SDL tries in turn
// print their own complaints when there is no sound card or no display, and the front-end
// says what matters once, in its own words.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace host::sdl {

class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
#if defined(_WIN32)
    int null = open("NUL", O_WRONLY);
#else
    int null = open("/dev/null", O_WRONLY);
#endif
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace host::sdl
