/*
 * Keeps the program's mouse state in step with the mouse driver, which is reached through
 * interrupt 33h. At start-up the driver is given a far handler; from then on its events arrive in
 * pointer_event, which stores buttons and position, then passes the event to the callback if one
 * is set. The installed callback tracks whether the left button is held. Positions change units at
 * this border, in from_driver and to_driver.
 */
#include "input/pointer.h"

#include "app/program.h"
#include "rt/runtime.h"

namespace zolk {

namespace {

constexpr uint8_t kMouseInt = 0x33;

// In cells the low three bits are dropped: driver x 645 becomes 645 >> 3 = 80.
int16_t from_driver(const Program& p, uint16_t v) {
  return static_cast<int16_t>(p.mouse.pixel_units ? v : static_cast<uint16_t>(v >> 3));
}

uint16_t to_driver(const Program& p, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  return p.mouse.pixel_units ? u : static_cast<uint16_t>(u << 3);
}

void mouse_call(Program& p, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  p.int86(kMouseInt, r);
}

// Gives pointer_event and track_left_button their far addresses in the code segment, once.
void define_pointer_routines(Program& p) {
  PointerState& s = p.pointer;
  // Start-up and pointer_install_callback both come here, so either may run first without a second
  // definition.
  if (s.event_handler.is_null()) {
    // The registers are only read, so the driver gets them back as it passed them.
    s.event_handler =
        p.rt.define_routine([&p](pc::Regs& r) { pointer_event(p, r.ax, r.bx, r.cx, r.dx); }, "pointer_event");
  }
  if (s.track_left_button_routine.is_null()) {
    s.track_left_button_routine = p.rt.define_routine(
        [&p](pc::Regs& r) {
          track_left_button(p, r.ax, r.bx, static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
        },
        "track_left_button");
  }
}

}  // namespace

void pointer_startup(Program& p) {
  define_pointer_routines(p);
  pc::Regs r = p.int86(kMouseInt, pc::Regs{});
  // Without a driver the present flag stays 0, and neither handler nor position is set up.
  if (r.ax != 0xFFFF) return;
  p.pointer.pointer_driver_present = 1;

  pc::Regs reg;
  reg.ax = 0x000C;
  reg.cx = kPointerEventMask;
  reg.es = p.pointer.event_handler.seg;
  reg.dx = p.pointer.event_handler.off;
  p.int86(kMouseInt, reg);

  // Events report only changes, so the position at the start has to be asked for.
  pc::Regs pos;
  pos.ax = 0x0003;
  pos = p.int86(kMouseInt, pos);
  p.mouse.x = from_driver(p, pos.cx);
  p.mouse.y = from_driver(p, pos.dx);
}

void pointer_shutdown(Program& p) { mouse_call(p, 0x0000); }

void pointer_event(Program& p, uint16_t mask, uint16_t buttons, uint16_t x, uint16_t y) {
  MouseState& m = p.mouse;
  m.buttons = static_cast<uint8_t>(buttons);
  m.y = from_driver(p, y);
  m.x = from_driver(p, x);
  const pc::FarPtr callback = p.pointer.event_callback;
  if (callback.is_null()) return;
  pc::Regs r;
  r.ax = mask;
  r.bx = buttons;
  // The callback gets the converted coordinates, not the driver's units.
  r.cx = static_cast<uint16_t>(m.x);
  r.dx = static_cast<uint16_t>(m.y);
  p.bus.call_far(callback, r);
}

void pointer_set_callback(Program& p, pc::FarPtr procedure) {
  // No interrupt may come in while the pointer is replaced. Interrupts are on afterwards, whatever
  // they were before.
  p.bus.cli();
  p.pointer.event_callback = procedure;
  p.bus.sti();
}

void track_left_button(Program& p, uint16_t mask, uint16_t /*buttons*/, int16_t /*x*/, int16_t /*y*/) {
  // Bit 1 is a left press, bit 2 a left release. With both set (mask 06h) the release wins;
  // movement alone changes nothing.
  if (mask & 0x02) p.pointer.left_held = 1;
  if (mask & 0x04) p.pointer.left_held = 0;
}

void pointer_install_callback(Program& p) {
  define_pointer_routines(p);
  pointer_set_callback(p, p.pointer.track_left_button_routine);
}

// The limits are not checked here; step in steer.cpp compares before it calls.
void pointer_set_pos(Program& p, int16_t x, int16_t y) {
  p.mouse.x = x;
  p.mouse.y = y;
  mouse_call(p, 0x0004, to_driver(p, x), to_driver(p, y));
}

void pointer_set_range(Program& p, int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max) {
  // The limits are kept in MouseState units; only the driver's copy is scaled, so a cell limit of
  // 79 is sent as 632.
  p.pointer.limits = PointerLimits{x_min, y_min, x_max, y_max};
  mouse_call(p, 0x0008, to_driver(p, y_min), to_driver(p, y_max));
  mouse_call(p, 0x0007, to_driver(p, x_min), to_driver(p, x_max));
}

}  // namespace zolk
