/*
 * Turns SDL input into log entries stamped one retrace after the latest. key_down and text_input
 * share the last scan code and a flag that drops text whose key was already dealt with. Mouse
 * positions are logged when they change, but button states pass a gate: mouse_button logs or
 * queues a state, and on_retrace opens the gate and releases the queue one state at a time.
 */
#include "host/sdl/input_router.h"

#include "pc/mouse_driver.h"

namespace host::sdl {

InputRouter::InputRouter(pc::Machine& machine, InputLog& log)
    : machine_(machine), log_(log), retrace_(machine.vga().retrace_count()) {}

void InputRouter::push(uint16_t key_word) {
  log_.add({.retrace = next_retrace(), .kind = ScriptEvent::Kind::kKey, .key_word = key_word});
}

FrontEndKey InputRouter::key_down(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const auto mod = static_cast<uint16_t>(key.keysym.mod);
  FrontEndKey own = front_end_key(sc, mod);
  if (own != FrontEndKey::kNone) {
    drop_next_text_ = true;
    return own;
  }
  // Kept for the text event that follows, where a character outside ASCII takes the scan code of
  // the key that typed it.
  last_scan_code_ = pc_scan_code(sc);
  drop_next_text_ = false;
  if (auto word = key_word_for_press(sc, key.keysym.sym, mod)) {
    push(*word);
    // A key with a key word of its own types no text as well (Alt+letter may, on some hosts).
    drop_next_text_ = true;
  }
  return FrontEndKey::kNone;
}

void InputRouter::text_input(const SDL_TextInputEvent& text) {
  if (drop_next_text_) {
    drop_next_text_ = false;
    return;
  }
  for (uint16_t word : key_words_for_text(text.text, last_scan_code_)) push(word);
}

bool InputRouter::mouse_moved(int x, int y, const Rect& picture) {
  auto point = picture_point(picture, x, y);
  if (!point) return false;
  if (auto* mouse = machine_.find_device<pc::MouseDriver>()) {
    int16_t dx = driver_coordinate(point->fx, mouse->x_min(), mouse->x_max());
    int16_t dy = driver_coordinate(point->fy, mouse->y_min(), mouse->y_max());
    // Before the first move the driver's own position is the reference, so a pointer that already
    // lies there logs nothing.
    if (mouse_x_ < 0) mouse_x_ = mouse->x(), mouse_y_ = mouse->y();
    if (dx != mouse_x_ || dy != mouse_y_) {
      mouse_x_ = dx;
      mouse_y_ = dy;
      log_.add({.retrace = next_retrace(), .kind = ScriptEvent::Kind::kMouse, .x = dx, .y = dy});
    }
  }
  return true;
}

namespace {
// More waiting changes than this are clicks faster than anyone makes; the oldest go.
constexpr size_t kMaxWaitingChanges = 16;
}  // namespace

void InputRouter::mouse_button(uint8_t sdl_button, bool pressed) {
  uint8_t bit = sdl_button == SDL_BUTTON_LEFT ? 0x01
      : sdl_button == SDL_BUTTON_RIGHT        ? 0x02
      : sdl_button == SDL_BUTTON_MIDDLE       ? 0x04
                                              : 0x00;
  if (!bit || !machine_.find_device<pc::MouseDriver>()) return;
  buttons_ = static_cast<uint8_t>(pressed ? buttons_ | bit : buttons_ & ~bit);
  // The newest queued state counts as the current one, so a repeated press or release adds no
  // entry.
  if (buttons_ == (waiting_.empty() ? passed_buttons_ : waiting_.back())) return;
  if (button_change_may_pass()) {
    pass_buttons(buttons_);
    return;
  }
  // Entries are whole button states, not differences, so losing the oldest still leaves the driver
  // with the right final state.
  if (waiting_.size() == kMaxWaitingChanges) waiting_.pop_front();
  waiting_.push_back(buttons_);
}

bool InputRouter::button_change_may_pass() const {
  return waiting_.empty() && !unseen_ && retrace_ >= may_pass_from_;
}

void InputRouter::pass_buttons(uint8_t mask) {
  passed_buttons_ = mask;
  unseen_ = true;
  passed_at_ = next_retrace();
  log_.add({.retrace = passed_at_, .kind = ScriptEvent::Kind::kButtons, .buttons = mask});
}

void InputRouter::on_retrace(uint64_t retrace) {
  retrace_ = retrace;
  if (unseen_) {
    // Handed to the driver at this retrace's start (or before): the program sees it in the frame
    // that starts now, unless the driver still holds it (interrupts off).
    auto* mouse = machine_.find_device<pc::MouseDriver>();
    if (retrace < passed_at_ || (mouse && mouse->events_pending())) return;
    unseen_ = false;
    // Example: a change made during retrace 10 is stamped 11; once seen at on_retrace(11), the
    // next may pass from 12, and a queued one is then stamped 13.
    may_pass_from_ = retrace + 1;
    return;
  }
  if (!waiting_.empty() && retrace >= may_pass_from_) {
    const uint8_t next = waiting_.front();
    waiting_.pop_front();
    pass_buttons(next);
  }
}

}  // namespace host::sdl
