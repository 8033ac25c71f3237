/*
 * Sets one process-wide Xlib error handler that swallows a single harmless error and hands the
 * rest to the handler installed before.
 */
#include "host/sdl/x11_errors.h"

#if ZOLK_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace host::sdl {

#if ZOLK_HAVE_X11
namespace {

XErrorHandler previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void tolerate_events_sent_to_closed_windows() {
  XErrorHandler before = XSetErrorHandler(on_x_error);
  // A second call gets on_x_error back; storing it would make it call itself endlessly.
  if (before != on_x_error) previous_handler = before;
}
#else
void tolerate_events_sent_to_closed_windows() {}
#endif

}  // namespace host::sdl
