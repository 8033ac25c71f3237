/*
 * Drives the mouse driver from both sides: as a program does, through interrupt 33h, and as the
 * front-end does, through move_to and set_buttons on the device. Both work on the same pointer,
 * range and buttons, so a test can change state on one side and read it on the other. A routine
 * defined at a fixed far address stands in for the program's event handler and appends the
 * registers of each call to calls_, which the tests compare with the expected sequence. It hears
 * nothing until a test installs it with a condition mask.
 */
#include "pc/mouse_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

// One handler call as its registers: condition bits in ax, buttons held in bx, position in cx and
// dx.
struct HandlerCall {
  uint16_t ax, bx, cx, dx;
  bool operator==(const HandlerCall&) const = default;
};

class MouseDriverTest : public ::testing::Test {
 protected:
  static constexpr FarPtr kHandler{0x2000, 0x0100};

  // Defining the routine only makes the address callable; function 0Ch must still register it with
  // the driver.
  MouseDriverTest() : machine_(MachineConfig{}) {
    machine_.define_routine(
        kHandler,
        [this](Regs& r) {
          calls_.push_back({r.ax, r.bx, r.cx, r.dx});
        },
        "test handler");
  }

  Regs int33(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    return machine_.int86(0x33, r);
  }
  // Function 0Ch takes the mask in cx and the handler's far address in es:dx, so the offset
  // travels in the dx argument.
  void install_handler(uint16_t mask) { int33(0x0C, mask, kHandler.off, kHandler.seg); }
  MouseDriver& mouse() { return machine_.device<MouseDriver>(); }

  Machine machine_;
  std::vector<HandlerCall> calls_;
};

// The handler and a narrow range of 10 to 20 are set first, so that the reset has something to
// undo. The move at the end would call the handler if it were still installed.
TEST_F(MouseDriverTest, ResetDetectsTheDriverCentresThePointerAndDropsTheHandler) {
  install_handler(0x1F);
  int33(0x07, 10, 20);
  Regs r = int33(0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  r = int33(0x03);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 100);
  EXPECT_EQ(mouse().x_max(), MouseDriver::kDefaultXMax);
  mouse().move_to(5, 5);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(mouse().handler().is_null());
}

TEST_F(MouseDriverTest, WithoutTheDriverResetLeavesAxUntouched) {
  MachineConfig config;
  config.mouse = false;
  Machine bare(config);
  EXPECT_EQ(bare.find_device<MouseDriver>(), nullptr);
  // ax goes in as 0 and comes back as 0, where an installed driver answers 0xFFFF.
  EXPECT_EQ(bare.int86(0x33, Regs{}).ax, 0);
}

TEST_F(MouseDriverTest, PositionIsClampedToTheRangeEveryWayItChanges) {
  struct Case {
    const char* what;
    // Signed, because coordinates may be negative: -3 travels in the register as 0xFFFD and must
    // clamp to the minimum 8, not to the maximum.
    int16_t range_x_lo, range_x_hi, range_y_lo, range_y_hi;  // as handed to 07h / 08h
    int16_t set_x, set_y;                                    // function 04h
    int16_t want_x, want_y;
  };
  const Case cases[] = {
      {"inside", 0, 320, 0, 200, 160, 100, 160, 100},
      {"on the bounds", 0, 320, 0, 200, 320, 200, 320, 200},
      {"beyond the maxima", 0, 320, 0, 200, 400, 250, 320, 200},
      {"below the minima", 8, 320, 16, 200, -3, 2, 8, 16},
      {"bounds given high first", 320, 8, 200, 16, 1000, 0, 320, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting first keeps one case's range from leaking into the next.
    int33(0x00);
    int33(0x07, static_cast<uint16_t>(c.range_x_lo), static_cast<uint16_t>(c.range_x_hi));
    int33(0x08, static_cast<uint16_t>(c.range_y_lo), static_cast<uint16_t>(c.range_y_hi));
    int33(0x04, static_cast<uint16_t>(c.set_x), static_cast<uint16_t>(c.set_y));
    Regs r = int33(0x03);
    EXPECT_EQ(static_cast<int16_t>(r.cx), c.want_x);
    EXPECT_EQ(static_cast<int16_t>(r.dx), c.want_y);
    // The front-end's reports are clamped the same way.
    mouse().move_to(c.set_x, c.set_y);
    EXPECT_EQ(mouse().x(), c.want_x);
    EXPECT_EQ(mouse().y(), c.want_y);
  }
}

TEST_F(MouseDriverTest, NarrowingTheRangePullsThePointerIn) {
  int33(0x04, 600, 150);
  // No new position is set after this: the range call itself must pull x from 600 to 319.
  int33(0x07, 0, 319);
  int33(0x08, 0, 99);
  Regs r = int33(0x03);
  EXPECT_EQ(r.cx, 319);
  EXPECT_EQ(r.dx, 99);
}

TEST_F(MouseDriverTest, EventsReachTheHandlerWithConditionsButtonsAndPosition) {
  install_handler(0x1F);
  mouse().move_to(100, 50);
  mouse().set_buttons(0x01);  // left down
  mouse().move_to(100, 50);   // no change, no event
  mouse().set_buttons(0x02);  // left up, right down, in one report
  mouse().move_to(1000, 60);  // clamped to x 639
  mouse().set_buttons(0x06);  // middle down: not in the mask
  mouse().set_buttons(0x00);  // right up (middle up is not in the mask)
  // Mask 0x1F covers movement (0x01), left down and up (0x02, 0x04) and right down and up (0x08,
  // 0x10). The report that swaps buttons makes a single call with 0x04 | 0x08 = 0x0C.
  const std::vector<HandlerCall> want = {
      {0x01, 0, 100, 50}, {0x02, 1, 100, 50}, {0x0C, 2, 100, 50}, {0x01, 2, 639, 60}, {0x10, 0, 639, 60},
  };
  EXPECT_EQ(calls_, want);
  EXPECT_EQ(mouse().buttons(), 0);
  Regs r = int33(0x03);
  EXPECT_EQ(r.bx, 0);
}

TEST_F(MouseDriverTest, SettingThePositionIsNoEvent) {
  install_handler(0x1F);
  int33(0x04, 10, 10);
  // The new minimum moves the pointer from 10 to 20, and even that forced move makes no call.
  int33(0x07, 20, 30);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(MouseDriverTest, TheMaskSelectsWhichConditionsCall) {
  install_handler(mouse_event::kLeftPressed);
  mouse().move_to(1, 1);
  mouse().set_buttons(0x01);
  mouse().set_buttons(0x00);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0], (HandlerCall{0x02, 1, 1, 1}));
}

TEST_F(MouseDriverTest, EventsWaitWhileInterruptsAreDisabled) {
  install_handler(0x1F);
  machine_.cli();
  mouse().move_to(10, 20);
  mouse().set_buttons(0x01);
  EXPECT_TRUE(calls_.empty());
  machine_.sti();
  // The two events stay separate and in order, and the first still reports bx 0 although the
  // button was down before either was delivered.
  const std::vector<HandlerCall> want = {{0x01, 0, 10, 20}, {0x02, 1, 10, 20}};
  EXPECT_EQ(calls_, want);
}

TEST_F(MouseDriverTest, CallsAreTraced) {
  int33(0x00);
  int33(0x08, 0, 200);
  int33(0x07, 0, 320);
  EXPECT_EQ(machine_.trace().seq("int33_calls"), (std::vector<uint32_t>{0x00, 0x08, 0x07}));
}

}  // namespace
}  // namespace pc
