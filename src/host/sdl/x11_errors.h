// SDL wakes its own event wait by sending an event to the window over a second X connection. When
// the window is destroyed just then (the quit key pressed while the wait was being woken), the X
// server answers that connection with BadWindow, and Xlib's default error handler, reading the
// answer as SDL shuts down, would end the process with 1 instead of its own exit code. This keeps
// exactly that error from ending the process; every other X error goes to the handler before.
#pragma once

namespace host::sdl {

// Does nothing without X11 support; safe to call more than once.
void tolerate_events_sent_to_closed_windows();

}  // namespace host::sdl
