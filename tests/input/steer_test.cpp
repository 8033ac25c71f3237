/*
 * Feeds single key words to steer_pointer and checks what they do to the pointer, the button byte
 * and the music switch; the return value is 1 for Esc and 0 for the other keys tried. Each test
 * builds its own ProgramOnMachine, so no state passes between them. Where a driver is present,
 * Enter also depends on left_held, which the callback keeps up to date from mouse events.
 */
#include "input/steer.h"

#include <gtest/gtest.h>

#include "input/pointer.h"
#include "pc/mouse_driver.h"
#include "support/program_fixture.h"
#include "sys/config.h"

namespace zolk {
namespace {

using testing_support::ProgramOnMachine;

pc::MachineConfig without_mouse() {
  pc::MachineConfig c;
  c.mouse = false;
  return c;
}

TEST(SteerPointer, CursorKeysStepOnlyStrictlyInsideTheLimits) {
  // A step is 8 and is taken if the result stays strictly inside the limit it moves towards: 311
  // goes to 319, but 312 would land on 320 and stays. The opposite limit is not consulted, so -50
  // may step down to -42 and 300 up to 292.
  struct Case {
    uint16_t key;
    int16_t x, y;
    int16_t want_x, want_y;
  };
  // Limits 0, 0, 320, 200 as the title screen sets them.
  const Case cases[] = {
      {key_word::kRight, 311, 50, 319, 50}, {key_word::kRight, 312, 50, 312, 50},
      {key_word::kRight, 320, 50, 320, 50}, {key_word::kLeft, 9, 50, 1, 50},
      {key_word::kLeft, 8, 50, 8, 50},      {key_word::kLeft, 0, 50, 0, 50},
      {key_word::kUp, 40, 9, 40, 1},        {key_word::kUp, 40, 8, 40, 8},
      {key_word::kDown, 40, 191, 40, 199},  {key_word::kDown, 40, 192, 40, 192},
      {key_word::kDown, 40, -50, 40, -42},  {key_word::kUp, 40, 300, 40, 292},
  };
  for (bool mouse : {true, false}) {
    ProgramOnMachine env(mouse ? pc::MachineConfig{} : without_mouse());
    Program& p = env.program;
    p.mouse.pixel_units = 1;
    pointer_startup(p);
    pointer_set_range(p, 0, 0, 320, 200);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << std::dec << " at " << c.x << ","
                                      << c.y << (mouse ? " with" : " without") << " mouse");
      // Written straight into the mouse state rather than through pointer_set_pos, so the start
      // may lie outside the limits and the driver plays no part in it.
      p.mouse.x = c.x;
      p.mouse.y = c.y;
      EXPECT_EQ(steer_pointer(p, c.key), 0);
      EXPECT_EQ(p.mouse.x, c.want_x);
      EXPECT_EQ(p.mouse.y, c.want_y);
    }
  }
}

TEST(SteerPointer, AStepMovesTheDriversPointerToo) {
  ProgramOnMachine env;
  Program& p = env.program;
  // With pixel units the driver's numbers equal the program's, so 100 + 8 must read as 108 there.
  p.mouse.pixel_units = 1;
  pointer_startup(p);
  pointer_set_range(p, 0, 0, 320, 200);
  pointer_set_pos(p, 160, 100);
  steer_pointer(p, key_word::kDown);
  EXPECT_EQ(env.machine.device<pc::MouseDriver>().y(), 108);
}

TEST(SteerPointer, EnterClicksUnlessTheRealLeftButtonIsDown) {
  {
    ProgramOnMachine env(without_mouse());
    Program& p = env.program;
    pointer_startup(p);
    p.mouse.buttons = 0x02;
    p.pointer.left_held = 1;  // no driver: left_held does not matter
    steer_pointer(p, key_word::kEnter);
    // Enter flips bit 0 alone: 02h becomes 03h and then 02h again, with the right button's bit
    // kept.
    EXPECT_EQ(p.mouse.buttons, 0x03);
    steer_pointer(p, key_word::kEnter);
    EXPECT_EQ(p.mouse.buttons, 0x02);
  }
  {
    ProgramOnMachine env;
    Program& p = env.program;
    pointer_startup(p);
    pointer_install_callback(p);
    auto& driver = env.machine.device<pc::MouseDriver>();
    steer_pointer(p, key_word::kEnter);
    EXPECT_EQ(p.mouse.buttons, 0x01);
    steer_pointer(p, key_word::kEnter);
    EXPECT_EQ(p.mouse.buttons, 0x00);
    // This event sets left_held through the callback, so the Enter that follows must leave 01h as
    // it is instead of flipping it to 00h.
    driver.set_buttons(0x01);  // the real left button held down
    steer_pointer(p, key_word::kEnter);
    EXPECT_EQ(p.mouse.buttons, 0x01);
    driver.set_buttons(0x00);
    steer_pointer(p, key_word::kEnter);
    EXPECT_EQ(p.mouse.buttons, 0x01);
    // The next mouse event replaces the flipped bit with the driver's state.
    driver.move_to(1, 1);
    EXPECT_EQ(p.mouse.buttons, 0x00);
  }
}

TEST(SteerPointer, EscIsReportedAndOtherKeysChangeNothing) {
  ProgramOnMachine env;
  Program& p = env.program;
  pointer_startup(p);
  // Well inside the limits on both axes, so a value mistaken for a cursor key would show up as a
  // step of 8.
  p.mouse.x = 100;
  p.mouse.y = 100;
  for (uint16_t key : {key_word::kEsc, uint16_t{0x0020}, uint16_t{0x4B4B}, uint16_t{0x0048}, uint16_t{0x4700},
                       uint16_t{0x0000}}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(steer_pointer(p, key), key == key_word::kEsc ? 1 : 0);
    EXPECT_EQ(p.mouse.x, 100);
    EXPECT_EQ(p.mouse.y, 100);
    EXPECT_EQ(p.mouse.buttons, 0);
  }
}

TEST(SteerPointer, MAndShiftMToggleTheMusicAndRightArrowDoesNot) {
  ProgramOnMachine env;
  Program& p = env.program;
  // music_toggle needs the driver and the configuration record it stores the switch in.
  p.fx.fx_present = 1;
  p.music.music_on = 1;
  // The stored switch starts equal to music_on. Each toggle then has to change both, which the
  // checks below follow from 1 to 0.
  env.install_config({{"MUSIK", 1}});
  ASSERT_EQ(config_get(p, "MUSIK"), 1);

  EXPECT_EQ(steer_pointer(p, key_word::kLowerM), 0);
  EXPECT_EQ(p.music.music_on, 0);
  EXPECT_EQ(config_get(p, "MUSIK"), 0);
  EXPECT_EQ(steer_pointer(p, key_word::kUpperM), 0);
  EXPECT_EQ(p.music.music_on, 1);
  // Leaves room for a full step, so the key is seen to work as a cursor key while the music stays
  // on.
  p.mouse.x = 100;
  steer_pointer(p, key_word::kRight);
  EXPECT_EQ(p.music.music_on, 1);
  EXPECT_EQ(p.mouse.x, 108);
}

}  // namespace
}  // namespace zolk
