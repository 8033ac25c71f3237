/*
 * Checks the pointer code against the machine's mouse driver, from both ends. A test either moves
 * the driver's pointer or buttons and reads what the event handler stored in the program's mouse
 * state, or calls a pointer function and reads what reached the driver. start() has to come first
 * wherever driver events are expected, since it registers the handler and then the callback.
 * Positions are in cells of 8 driver units unless pixel_units is 1, when both sides use the same
 * numbers.
 */
#include "input/pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/mouse_driver.h"
#include "support/program_fixture.h"

namespace zolk {
namespace {

using testing_support::ProgramOnMachine;

pc::MachineConfig without_mouse() {
  pc::MachineConfig c;
  c.mouse = false;
  return c;
}

class PointerTest : public ::testing::Test {
 protected:
  // Start-up as the run time does it: the reset at priority 0, the callback at 100.
  void start() {
    pointer_startup(p());
    pointer_install_callback(p());
  }
  Program& p() { return env_.program; }
  pc::MouseDriver& driver() { return env_.machine.device<pc::MouseDriver>(); }

  ProgramOnMachine env_;
};

TEST_F(PointerTest, StartupRegistersTheHandlerAndReadsThePositionInCells) {
  // A position that survived the reset would read as 100 / 8 = 12 and 50 / 8 = 6. The centre gives
  // 40 and 12 instead, so the check tells the two apart.
  driver().move_to(100, 50);  // before the reset, which centres the pointer
  start();
  EXPECT_EQ(p().pointer.pointer_driver_present, 1);
  EXPECT_EQ(driver().event_mask(), kPointerEventMask);
  EXPECT_EQ(driver().handler(), p().pointer.event_handler);
  EXPECT_EQ(p().mouse.x, 320 / 8);
  EXPECT_EQ(p().mouse.y, 100 / 8);
  EXPECT_EQ(p().mouse.buttons, 0);
  EXPECT_EQ(p().pointer.event_callback, p().pointer.track_left_button_routine);
}

TEST_F(PointerTest, StartupWithoutADriverLeavesTheStateAtZero) {
  // The missing mouse is fixed when the machine is built, so this test makes its own machine and
  // leaves the fixture's alone.
  ProgramOnMachine bare(without_mouse());
  pointer_startup(bare.program);
  EXPECT_EQ(bare.program.pointer.pointer_driver_present, 0);
  EXPECT_EQ(bare.program.mouse.x, 0);
  EXPECT_EQ(bare.program.mouse.y, 0);
  EXPECT_EQ(bare.program.mouse.buttons, 0);
  // Placing the pointer still stores the position; the range too.
  pointer_set_pos(bare.program, 12, 34);
  pointer_set_range(bare.program, 1, 2, 3, 4);
  EXPECT_EQ(bare.program.mouse.x, 12);
  EXPECT_EQ(bare.program.mouse.y, 34);
  EXPECT_EQ(bare.program.pointer.limits.x_max, 3);
  // Nothing is asserted afterwards: the call just has to return normally when there is no driver
  // to reset.
  pointer_shutdown(bare.program);
}

TEST_F(PointerTest, UnitsConvertBothWays) {
  struct Case {
    uint8_t pixel_units;
    int16_t set_x, set_y;            // pointer_set_pos
    int16_t want_drv_x, want_drv_y;  // what the driver got
    int16_t event_x, event_y;        // a mouse report in driver units
    int16_t want_x, want_y;          // MouseState afterwards
  };
  // In cells, 10, 5 goes out as 80, 40, and a report of 83, 47 comes back as 10, 5 because the
  // division drops the remainder. In pixels the numbers pass through unchanged, up to the far
  // corner 319, 199.
  const Case cases[] = {
      {0, 10, 5, 80, 40, 83, 47, 10, 5},
      {1, 10, 5, 10, 5, 83, 47, 83, 47},
      {1, 319, 199, 319, 199, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pixel_units));
    // Starting again centres the pointer, so no case inherits the position of the one before.
    start();
    p().mouse.pixel_units = c.pixel_units;
    pointer_set_pos(p(), c.set_x, c.set_y);
    EXPECT_EQ(p().mouse.x, c.set_x);
    EXPECT_EQ(p().mouse.y, c.set_y);
    EXPECT_EQ(driver().x(), c.want_drv_x);
    EXPECT_EQ(driver().y(), c.want_drv_y);
    driver().move_to(c.event_x, c.event_y);
    EXPECT_EQ(p().mouse.x, c.want_x);
    EXPECT_EQ(p().mouse.y, c.want_y);
  }
}

TEST_F(PointerTest, RangeGoesToTheDriverVerticalFirstInDriverUnits) {
  start();
  pointer_set_range(p(), 1, 2, 40, 25);
  // The limits are kept in the caller's units, here cells, while the driver gets them times 8: 1
  // to 40 becomes 8 to 320, and 2 to 25 becomes 16 to 200.
  EXPECT_EQ(p().pointer.limits.x_min, 1);
  EXPECT_EQ(p().pointer.limits.y_min, 2);
  EXPECT_EQ(p().pointer.limits.x_max, 40);
  EXPECT_EQ(p().pointer.limits.y_max, 25);
  EXPECT_EQ(driver().x_min(), 8);
  EXPECT_EQ(driver().x_max(), 320);
  EXPECT_EQ(driver().y_min(), 16);
  EXPECT_EQ(driver().y_max(), 200);
  const auto& calls = env_.machine.trace().seq("int33_calls");
  // Guards the index below, which would wrap round if fewer than two calls were traced. Function
  // 08h sets the vertical range and 07h the horizontal one.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], 0x08u);
  EXPECT_EQ(calls.back(), 0x07u);
}

TEST_F(PointerTest, LimitsStartAtTheScreen) {
  // Read without start(), so these are the values a new Program holds.
  const PointerLimits& lim = p().pointer.limits;
  EXPECT_EQ(lim.x_min, 0);
  EXPECT_EQ(lim.y_min, 0);
  EXPECT_EQ(lim.x_max, 319);
  EXPECT_EQ(lim.y_max, 199);
}

TEST_F(PointerTest, LeftHeldFollowsLeftPressAndReleaseOnly) {
  start();
  driver().set_buttons(0x01);
  EXPECT_EQ(p().pointer.left_held, 1);
  driver().set_buttons(0x03);  // right press
  EXPECT_EQ(p().pointer.left_held, 1);
  driver().set_buttons(0x02);  // left release
  EXPECT_EQ(p().pointer.left_held, 0);
  driver().set_buttons(0x00);  // right release
  EXPECT_EQ(p().pointer.left_held, 0);
  // One event reporting both ends with the button not held, whatever came before.
  for (uint16_t before : {uint16_t{0}, uint16_t{1}}) {
    p().pointer.left_held = before;
    // Mask 06h reports left press (02h) and left release (04h) together. The button state 0
    // decides, whether left_held was 0 or 1 before.
    track_left_button(p(), 0x06, 0, 0, 0);
    EXPECT_EQ(p().pointer.left_held, 0);
  }
  track_left_button(p(), 0x02 | 0x01 | 0x08, 1, 0, 0);
  EXPECT_EQ(p().pointer.left_held, 1);
}

TEST_F(PointerTest, EveryEventReplacesTheWholeButtonByte) {
  start();
  driver().set_buttons(0x02);
  EXPECT_EQ(p().mouse.buttons, 0x02);
  // Only the program's copy changes, from 02h to 03h. The driver still holds 02h, and its next
  // event, even a plain move, writes that back.
  p().mouse.buttons ^= 0x01;  // as the keyboard click does
  driver().move_to(10, 10);
  EXPECT_EQ(p().mouse.buttons, 0x02);
}

TEST_F(PointerTest, TheCallbackGetsTheEventInCurrentUnits) {
  start();
  p().mouse.pixel_units = 0;
  struct Seen {
    uint16_t ax, bx, cx, dx;
  };
  std::vector<Seen> seen;
  pc::FarPtr recorder = p().rt.define_routine(
      [&seen](pc::Regs& r) {
        seen.push_back({r.ax, r.bx, r.cx, r.dx});
      },
      "recorder");
  pointer_set_callback(p(), recorder);
  EXPECT_EQ(p().pointer.event_callback, recorder);
  driver().move_to(83, 47);
  driver().set_buttons(0x01);
  // Stops here if an event is missing, since the lines below index both entries. AX carries the
  // event mask and BX the buttons.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].ax, 0x01);
  EXPECT_EQ(seen[0].cx, 10);
  EXPECT_EQ(seen[0].dx, 5);
  EXPECT_EQ(seen[1].ax, 0x02);
  EXPECT_EQ(seen[1].bx, 0x01);
  // track_left_button is no longer the callback.
  EXPECT_EQ(p().pointer.left_held, 0);
}

TEST_F(PointerTest, ShutdownResetsTheDriver) {
  start();
  pointer_shutdown(p());
  EXPECT_TRUE(driver().handler().is_null());
  EXPECT_EQ(driver().event_mask(), 0);
}

}  // namespace
}  // namespace zolk
