#include "input/steer.h"

#include "app/program.h"
#include "input/pointer.h"
#include "sound/music.h"

namespace zolk {

namespace {

// Enter as a click of the left button, unless the real left button is down.
void keyboard_click(Program& p) {
  if (!p.pointer.pointer_driver_present || p.pointer.left_held == 0) p.mouse.buttons ^= 0x01;
}

enum class Action { kClick, kEsc, kMusic, kUp, kLeft, kRight, kDown };

struct KeyEntry {
  uint16_t key;
  Action action;
};

// Searched in this order; the first equal entry acts.
constexpr KeyEntry kKeyTable[] = {
    {key_word::kEnter, Action::kClick},  {key_word::kEsc, Action::kEsc},
    {key_word::kUpperM, Action::kMusic}, {key_word::kLowerM, Action::kMusic},
    {key_word::kUp, Action::kUp},        {key_word::kLeft, Action::kLeft},
    {key_word::kRight, Action::kRight},  {key_word::kDown, Action::kDown},
};

// A step is taken only when the new coordinate lies strictly inside the limits.
void step(Program& p, Action action) {
  const PointerLimits& lim = p.pointer.limits;
  const int16_t x = p.mouse.x, y = p.mouse.y, s = kSteerStep;
  auto sum = [](int a, int b) { return static_cast<int16_t>(a + b); };
  switch (action) {
    case Action::kUp:
      if (sum(lim.y_min, s) < y) pointer_set_pos(p, x, sum(y, -s));
      break;
    case Action::kDown:
      if (sum(lim.y_max, -s) > y) pointer_set_pos(p, x, sum(y, s));
      break;
    case Action::kLeft:
      if (sum(lim.x_min, s) < x) pointer_set_pos(p, sum(x, -s), y);
      break;
    case Action::kRight:
      if (sum(lim.x_max, -s) > x) pointer_set_pos(p, sum(x, s), y);
      break;
    default:
      break;
  }
}

}  // namespace

uint16_t steer_pointer(Program& p, uint16_t key) {
  for (const KeyEntry& e : kKeyTable) {
    if (e.key != key) continue;
    switch (e.action) {
      case Action::kClick:
        keyboard_click(p);
        return 0;
      case Action::kEsc:
        return 1;
      case Action::kMusic:
        music_toggle(p);
        return 0;
      default:
        step(p, e.action);
        return 0;
    }
  }
  return 0;
}

}  // namespace zolk
