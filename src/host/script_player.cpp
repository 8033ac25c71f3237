/*
 * Feeds due events to the keyboard and mouse at each retrace, with next_ marking the first
 * undelivered one. When a key read finds the buffer empty and no scripted key is left, the
 * listener only sets a flag, and on_retrace pushes the Enter later.
 */
#include "host/script_player.h"

#include <algorithm>

#include "host/keys.h"
#include "pc/bios_keyboard.h"
#include "pc/machine.h"
#include "pc/mouse_driver.h"

namespace host {

ScriptPlayer::ScriptPlayer(pc::Machine& machine, const std::vector<ScriptEvent>& events, Probe probe,
                           uint64_t enter_after_retraces)
    : m_(machine), events_(events), probe_(std::move(probe)), enter_after_retraces_(enter_after_retraces) {
  // The listener captures this, so the player must stay in place while the keyboard can call it.
  if (enter_after_retraces_ != 0)
    m_.device<pc::BiosKeyboard>().set_empty_wait_listener([this] {
      if (!keys_left()) enter_pending_ = true;
    });
  deliver(0);
}

bool ScriptPlayer::keys_left() const {
  return std::any_of(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(),
                     [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::kKey; });
}

void ScriptPlayer::on_retrace(uint64_t n) {
  if (enter_pending_) {
    // A delay of 1 pushes Enter at this very retrace, 3 two retraces later. Zero in enter_at_
    // means not yet fixed.
    if (enter_at_ == 0) enter_at_ = n + enter_after_retraces_ - 1;
    if (n >= enter_at_) {
      enter_pending_ = false;
      enter_at_ = 0;
      m_.device<pc::BiosKeyboard>().push_key(kKeyEnter);
    }
  }
  deliver(n);
  if (probe_) probe_(n);
}

void ScriptPlayer::deliver(uint64_t n) {
  // Using <= also delivers an event appended with a retrace already past.
  while (next_ < events_.size() && events_[next_].retrace <= n) {
    const ScriptEvent& e = events_[next_++];
    switch (e.kind) {
      case ScriptEvent::Kind::kKey:
        m_.device<pc::BiosKeyboard>().push_key(e.key_word);
        break;
      case ScriptEvent::Kind::kMouse:
        if (auto* mouse = m_.find_device<pc::MouseDriver>())
          mouse->move_to(static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
        break;
      case ScriptEvent::Kind::kButtons:
        if (auto* mouse = m_.find_device<pc::MouseDriver>()) mouse->set_buttons(e.buttons);
        break;
    }
  }
}

}  // namespace host
