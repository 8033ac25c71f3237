// Host input to the machine: key presses and typed text become BIOS key words in the keyboard
// buffer; the host mouse over the picture becomes the mouse driver's position (the picture's
// extent spans the driver's range, through the 4:3 aspect correction) and buttons.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/sdl/key_map.h"
#include "host/sdl/view_geometry.h"
#include "pc/machine.h"

namespace host::sdl {

class InputRouter {
 public:
  explicit InputRouter(pc::Machine& machine);

  // A key press: the front-end's own key if it is one (then nothing reaches the machine),
  // otherwise kNone after the key word, if the key has one, went into the keyboard buffer.
  FrontEndKey key_down(const SDL_KeyboardEvent& key);
  void text_input(const SDL_TextInputEvent& text);
  // The mouse at window point (x, y) over `picture` (window coordinates); true when the point
  // lies on the picture. Outside it the driver keeps its last position.
  bool mouse_moved(int x, int y, const Rect& picture);
  void mouse_button(uint8_t sdl_button, bool pressed);

  uint64_t keys_dropped() const { return keys_dropped_; }

 private:
  void push(uint16_t key_word);

  pc::Machine& machine_;
  uint8_t last_scan_code_ = 0;
  bool drop_next_text_ = false;
  uint8_t buttons_ = 0;
  uint64_t keys_dropped_ = 0;
};

}  // namespace host::sdl
