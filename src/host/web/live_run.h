// A run with a person at the page: the web pacer, the page's keys and mouse into the machine's
// keyboard buffer and mouse driver (the same key words and driver calls as the window), and the
// pictures, drawn with the shared frame renderer, onto the page's canvas.
#pragma once

#include <cstdint>
#include <optional>

#include "host/web/page_bridge.h"
#include "host/web/web_pacer.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace host::web {

// Draws `frame` on the page's canvas.
void present_frame(const pc::Frame& frame);

// The key word of a key from the page: a named key as key scripts name it, or a typed
// character (ASCII with its US scan code, other CP437 characters with scan code 0).
std::optional<uint16_t> key_word_for_page_key(const PageInput& key);

class LiveRun {
 public:
  // Takes over the machine's pacing; a blocking key read waits for the person.
  // The machine may go before the LiveRun does.
  explicit LiveRun(pc::Machine& machine);
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // A frame at its retrace: drawn when it differs from the last one drawn, the page has drawn
  // that one, and the machine is not running behind the page's time.
  void on_frame(const pc::Frame& frame);

 private:
  void take_input();

  pc::Machine& machine_;
  WebPacer pacer_;
  uint8_t buttons_ = 0;
  bool shown_any_ = false;
  pc::Frame last_;
};

}  // namespace host::web
