/*
 * Remembers which of SIGINT and SIGTERM arrived last while the handler that was there before still
 * runs. watch_end_signals saves each current handler and puts on_signal in its place; on_signal
 * stores the number that end_signal returns, then calls the saved handler.
 */
#include "host/sdl/end_signal.h"

#include <signal.h>

namespace host::sdl {

namespace {

volatile sig_atomic_t received = 0;
struct sigaction previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

void on_signal(int signal_number) {
  received = signal_number;
  for (int i = 0; i < 2; ++i) {
    if (kSignals[i] != signal_number) continue;
    // SDL's own handler, when it put one there: it posts the quit event.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler != SIG_DFL &&
        previous[i].sa_handler != SIG_IGN)
      previous[i].sa_handler(signal_number);
  }
}

}  // namespace

void watch_end_signals() {
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    // A second call would otherwise save on_signal as its own predecessor, and it would call
    // itself without end.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == on_signal) continue;
    previous[i] = current;
    struct sigaction mine {};
    mine.sa_handler = on_signal;
    sigemptyset(&mine.sa_mask);
    sigaction(kSignals[i], &mine, nullptr);
  }
}

int end_signal() { return received; }

}  // namespace host::sdl
