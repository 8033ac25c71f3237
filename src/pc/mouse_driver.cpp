#include "pc/mouse_driver.h"

#include <algorithm>
#include <utility>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::string_view kTraceCalls = "int33_calls";  // AX of every INT 33h call

// Conditions a change of the button state gives, for button bit `bit` (0 left, 1 right,
// 2 middle).
constexpr uint16_t kPressBit[3] = {mouse_event::kLeftPressed, mouse_event::kRightPressed,
                                   mouse_event::kMiddlePressed};
constexpr uint16_t kReleaseBit[3] = {mouse_event::kLeftReleased, mouse_event::kRightReleased,
                                     mouse_event::kMiddleReleased};

}  // namespace

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  machine.set_vector(0x33, machine.allocate_routine([this](Regs& r) { handle(r); }, "mouse driver"));
  machine.set_vector(static_cast<uint8_t>(0x08 + kIrq),
                     machine.allocate_routine([this](Regs&) { deliver(); }, "mouse interrupt"));
  reset();
}

void MouseDriver::reset() {
  x_min_ = 0;
  x_max_ = kDefaultXMax;
  y_min_ = 0;
  y_max_ = kDefaultYMax;
  x_ = static_cast<int16_t>((x_max_ + 1) / 2);
  y_ = static_cast<int16_t>((y_max_ + 1) / 2);
  event_mask_ = 0;
  handler_ = {};
  pending_.clear();
}

void MouseDriver::clamp_position() {
  x_ = std::clamp(x_, x_min_, x_max_);
  y_ = std::clamp(y_, y_min_, y_max_);
}

void MouseDriver::handle(Regs& regs) {
  machine_.trace().record(kTraceCalls, regs.ax);
  switch (regs.ax) {
    case 0x0000:  // reset and detect: AX = FFFFh when installed, BX = number of buttons
      reset();
      regs.ax = 0xFFFF;
      regs.bx = 3;
      break;
    case 0x0003:  // position and buttons
      regs.bx = buttons_;
      regs.cx = static_cast<uint16_t>(x_);
      regs.dx = static_cast<uint16_t>(y_);
      break;
    case 0x0004:  // set the position; no event is generated
      x_ = static_cast<int16_t>(regs.cx);
      y_ = static_cast<int16_t>(regs.dx);
      clamp_position();
      break;
    case 0x0007:    // horizontal range, bounds in either order
    case 0x0008: {  // vertical range
      auto lo = static_cast<int16_t>(regs.cx);
      auto hi = static_cast<int16_t>(regs.dx);
      if (lo > hi) std::swap(lo, hi);
      if (regs.ax == 0x0007) {
        x_min_ = lo;
        x_max_ = hi;
      } else {
        y_min_ = lo;
        y_max_ = hi;
      }
      clamp_position();
      break;
    }
    case 0x000C:  // event mask and handler
      event_mask_ = regs.cx;
      handler_ = FarPtr{regs.es, regs.dx};
      break;
    default:
      break;
  }
}

void MouseDriver::move_to(int16_t x, int16_t y) {
  const int16_t old_x = x_, old_y = y_;
  x_ = x;
  y_ = y;
  clamp_position();
  if (x_ != old_x || y_ != old_y) post(mouse_event::kMoved);
}

void MouseDriver::set_buttons(uint8_t mask) {
  mask &= 0x07;
  const uint8_t changed = static_cast<uint8_t>(mask ^ buttons_);
  buttons_ = mask;
  uint16_t conditions = 0;
  for (int bit = 0; bit < 3; ++bit) {
    if (!(changed & (1u << bit))) continue;
    conditions |= (mask & (1u << bit)) ? kPressBit[bit] : kReleaseBit[bit];
  }
  if (conditions) post(conditions);
}

void MouseDriver::post(uint16_t conditions) {
  if (handler_.is_null() || !(conditions & event_mask_)) return;
  pending_.push_back(Event{conditions, buttons_, x_, y_});
  machine_.raise_irq(kIrq);
}

// The mouse interrupt: hands every event that arrived since the last one to the handler.
void MouseDriver::deliver() {
  while (!pending_.empty()) {
    Event e = pending_.front();
    pending_.pop_front();
    const auto conditions = static_cast<uint16_t>(e.conditions & event_mask_);
    if (handler_.is_null() || !conditions) continue;
    Regs regs;
    regs.ax = conditions;
    regs.bx = e.buttons;
    regs.cx = static_cast<uint16_t>(e.x);
    regs.dx = static_cast<uint16_t>(e.y);
    machine_.call_far(handler_, regs);
  }
}

}  // namespace pc
