// The mouse driver on INT 33h: 00h reset and detect, 03h position and buttons, 04h set the
// position, 07h/08h horizontal and vertical range, 0Ch event mask and handler.
//
// Positions are kept in driver units and always clamped to the range. The front-ends report
// the physical mouse with move_to and set_buttons; each change becomes an event that reaches
// the registered handler through the mouse's hardware interrupt (IRQ 4, the serial port a
// mouse sits on), so an event that arrives while the program has interrupts disabled waits
// until it enables them again. The handler is far-called with AX = the conditions that
// occurred (of those in the event mask), BX = buttons, CX = x, DX = y.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/device.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;

// Event condition bits, as in the event mask of function 0Ch.
namespace mouse_event {
inline constexpr uint16_t kMoved = 0x01;
inline constexpr uint16_t kLeftPressed = 0x02;
inline constexpr uint16_t kLeftReleased = 0x04;
inline constexpr uint16_t kRightPressed = 0x08;
inline constexpr uint16_t kRightReleased = 0x10;
inline constexpr uint16_t kMiddlePressed = 0x20;
inline constexpr uint16_t kMiddleReleased = 0x40;
}  // namespace mouse_event

class MouseDriver final : public Device {
 public:
  static constexpr uint8_t kIrq = 4;
  static constexpr int16_t kDefaultXMax = 639;  // the driver's virtual screen is 640 x 200
  static constexpr int16_t kDefaultYMax = 199;

  explicit MouseDriver(Machine& machine);

  // Front-end side: the mouse moved to driver position (x, y) (clamped to the range), or its
  // buttons now stand at `mask` (bit 0 left, bit 1 right, bit 2 middle).
  void move_to(int16_t x, int16_t y);
  void set_buttons(uint8_t mask);

  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  uint8_t buttons() const { return buttons_; }
  // True while an event waits for the mouse interrupt to hand it to the handler.
  bool events_pending() const { return !pending_.empty(); }
  uint16_t event_mask() const { return event_mask_; }
  FarPtr handler() const { return handler_; }
  int16_t x_min() const { return x_min_; }
  int16_t x_max() const { return x_max_; }
  int16_t y_min() const { return y_min_; }
  int16_t y_max() const { return y_max_; }

 private:
  struct Event {
    uint16_t conditions;
    uint8_t buttons;
    int16_t x, y;
  };

  void handle(Regs& regs);
  void reset();
  void clamp_position();
  void post(uint16_t conditions);
  void deliver();

  Machine& machine_;
  int16_t x_ = 0, y_ = 0;
  uint8_t buttons_ = 0;
  int16_t x_min_ = 0, x_max_ = kDefaultXMax;
  int16_t y_min_ = 0, y_max_ = kDefaultYMax;
  uint16_t event_mask_ = 0;
  FarPtr handler_;
  std::deque<Event> pending_;
};

}  // namespace pc
