// Host input to the machine, through the run's input log: key presses and typed text become BIOS
// key words, the host mouse over the picture becomes the mouse driver's position (the picture's
// extent spans the driver's range, through the 4:3 aspect correction) and buttons. Each goes
// into the log stamped with the next retrace, and reaches the machine at that retrace's start
// through the log's player, so that a replay of the log gives the same run.
//
// The program looks at the buttons once a frame, so a press and release that both arrive
// within one frame (a quick click, a touchpad tap) would never be seen. Button changes
// therefore go into the log one at a time: the next one waits until the driver has handed
// the last one to the program and one whole frame has begun since. A button held longer
// than that is passed on at once, as it happens.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "host/sdl/key_map.h"
#include "host/sdl/view_geometry.h"
#include "host/timeline.h"
#include "pc/machine.h"

namespace host::sdl {

class InputRouter {
 public:
  // `log` is the run's, kept by reference; `machine` is read for the mouse driver's range.
  InputRouter(pc::Machine& machine, InputLog& log);

  // A key press: the front-end's own key if it is one (then nothing reaches the machine),
  // otherwise kNone after the key word, if the key has one, went into the log.
  FrontEndKey key_down(const SDL_KeyboardEvent& key);
  void text_input(const SDL_TextInputEvent& text);
  // A key the front-end took itself (while paused): the text it types is not passed on either.
  void ignore_next_text() { drop_next_text_ = true; }
  // The mouse at window point (x, y) over `picture` (window coordinates); true when the point
  // lies on the picture. Outside it the driver keeps its last position.
  bool mouse_moved(int x, int y, const Rect& picture);
  void mouse_button(uint8_t sdl_button, bool pressed);
  // At each retrace start (`retrace` counts them), after the log's input due then reached the
  // machine: passes on a waiting button change when its turn has come.
  void on_retrace(uint64_t retrace);

 private:
  void push(uint16_t key_word);
  bool button_change_may_pass() const;
  void pass_buttons(uint8_t mask);
  uint64_t next_retrace() const { return retrace_ + 1; }

  pc::Machine& machine_;
  InputLog& log_;
  uint8_t last_scan_code_ = 0;
  bool drop_next_text_ = false;
  uint8_t buttons_ = 0;                  // as the host has them now
  uint8_t passed_buttons_ = 0;           // as the log last told the driver
  std::deque<uint8_t> waiting_;          // button states not passed on yet, oldest first
  bool unseen_ = false;                  // the last change passed on may not have been seen yet
  uint64_t passed_at_ = 0;               // the retrace the last change reaches the driver at
  uint64_t retrace_ = 0;                 // the latest retrace start
  uint64_t may_pass_from_ = 0;           // the retrace from which the next change may pass
  int32_t mouse_x_ = -1, mouse_y_ = -1;  // where the log last put the mouse
};

}  // namespace host::sdl
