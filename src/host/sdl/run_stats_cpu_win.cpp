// The process's CPU time from GetProcessTimes. Windows counts no voluntary context switches per
// thread, so the report leaves the wake-ups out.
#include <windows.h>

#include "host/sdl/run_stats.h"

namespace host::sdl {

double RunStats::cpu_seconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 1e-7;  // 100 ns units
  };
  return seconds(kernel) + seconds(user);
}

std::optional<uint64_t> RunStats::thread_wakeups() { return std::nullopt; }

}  // namespace host::sdl
