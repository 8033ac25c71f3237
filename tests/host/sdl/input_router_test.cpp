#include "host/sdl/input_router.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/script_player.h"
#include "pc/mouse_driver.h"

namespace host::sdl {
namespace {

SDL_KeyboardEvent press(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0) {
  SDL_KeyboardEvent e{};
  e.type = SDL_KEYDOWN;
  e.state = SDL_PRESSED;
  e.keysym.scancode = sc;
  e.keysym.sym = sym;
  e.keysym.mod = mod;
  return e;
}

SDL_TextInputEvent typed(const char* text) {
  SDL_TextInputEvent e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text, text, sizeof e.text - 1);
  return e;
}

// The window's way: input into the log, the log's player handing it to the machine at each
// retrace start, then the router's own look at the retrace.
class InputRouterTest : public ::testing::Test {
 protected:
  InputRouterTest()
      : machine_(pc::MachineConfig{}), player_(machine_, log_.events(), {}, 0), input_(machine_, log_) {}

  void frame() {
    ++retrace_;
    player_.on_retrace(retrace_);
    input_.on_retrace(retrace_);
  }

  // What the program reads with INT 16h: every waiting key word, in order.
  std::vector<uint16_t> bios_keys() {
    std::vector<uint16_t> keys;
    for (;;) {
      pc::Regs r;
      r.ax = 0x0100;
      machine_.intr(0x16, r);
      if (r.zero) break;
      r.ax = 0x0000;
      machine_.intr(0x16, r);
      keys.push_back(r.ax);
    }
    return keys;
  }
  pc::MouseDriver& mouse() { return machine_.device<pc::MouseDriver>(); }

  pc::Machine machine_;
  InputLog log_;
  ScriptPlayer player_;
  InputRouter input_;
  uint64_t retrace_ = 0;
};

TEST_F(InputRouterTest, KeysAndTextReachTheBiosInTheOrderTyped) {
  input_.key_down(press(SDL_SCANCODE_M, SDLK_m));
  input_.text_input(typed("m"));
  input_.key_down(press(SDL_SCANCODE_RETURN, SDLK_RETURN));
  input_.key_down(press(SDL_SCANCODE_RIGHT, SDLK_RIGHT));
  input_.key_down(press(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE));
  input_.text_input(typed("\xC3\xA4"));  // ä typed by a German keyboard's key at the ' place
  input_.key_down(press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  EXPECT_TRUE(bios_keys().empty());  // in the log, due at the next retrace
  for (const ScriptEvent& e : log_.events()) EXPECT_EQ(e.retrace, 1u);
  frame();
  EXPECT_EQ(bios_keys(), (std::vector<uint16_t>{0x326D, 0x1C0D, 0x4D00, 0x2884, 0x011B}));
}

TEST_F(InputRouterTest, FrontEndKeysAndTheirTextNeverReachTheProgram) {
  EXPECT_EQ(input_.key_down(press(SDL_SCANCODE_F12, SDLK_F12)), FrontEndKey::kScreenshot);
  EXPECT_EQ(input_.key_down(press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)), FrontEndKey::kFullscreen);
  EXPECT_EQ(input_.key_down(press(SDL_SCANCODE_PAUSE, SDLK_PAUSE)), FrontEndKey::kPause);
  // Alt+X gives its key word; text the host might add for it is not typed twice.
  EXPECT_EQ(input_.key_down(press(SDL_SCANCODE_X, SDLK_x, KMOD_LALT)), FrontEndKey::kNone);
  input_.text_input(typed("x"));
  frame();
  EXPECT_EQ(bios_keys(), (std::vector<uint16_t>{0x2D00}));
}

TEST_F(InputRouterTest, TheMouseFollowsThePictureThroughTheAspectCorrection) {
  // The title screen's range in pixels; a 1920 x 1080 window shows the picture at x 240..1679.
  pc::Regs r;
  r.ax = 0x0007, r.cx = 0, r.dx = 320;
  machine_.intr(0x33, r);
  r.ax = 0x0008, r.cx = 0, r.dx = 200;
  machine_.intr(0x33, r);
  const Rect picture = picture_rect(1920, 1080);
  EXPECT_TRUE(input_.mouse_moved(960, 540, picture));
  frame();
  EXPECT_EQ(mouse().x(), 160);
  EXPECT_EQ(mouse().y(), 100);
  // Hot-spot corners: pixel (64, 136) lies at window (240 + 64 * 4.5, 136 * 5.4). Two moves in
  // one retrace are one event of the log.
  EXPECT_TRUE(input_.mouse_moved(1000, 600, picture));
  EXPECT_TRUE(input_.mouse_moved(240 + 289, 735, picture));
  frame();
  EXPECT_EQ(mouse().x(), 64);
  EXPECT_EQ(mouse().y(), 136);
  EXPECT_EQ(log_.events().size(), 2u);
  // Over the black bar the driver keeps its position.
  EXPECT_FALSE(input_.mouse_moved(100, 300, picture));
  frame();
  EXPECT_EQ(mouse().x(), 64);
}

// Buttons held for a few frames each reach the driver as they change.
TEST_F(InputRouterTest, ButtonsReachTheDriverAsAMask) {
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) frame();
  };
  input_.mouse_button(SDL_BUTTON_LEFT, true);
  frames(1);
  EXPECT_EQ(mouse().buttons(), 0x01);
  frames(3);
  input_.mouse_button(SDL_BUTTON_RIGHT, true);
  frames(1);
  EXPECT_EQ(mouse().buttons(), 0x03);
  frames(3);
  input_.mouse_button(SDL_BUTTON_LEFT, false);
  frames(1);
  EXPECT_EQ(mouse().buttons(), 0x02);
  frames(3);
  input_.mouse_button(SDL_BUTTON_X1, true);  // a button the driver does not know
  frames(1);
  EXPECT_EQ(mouse().buttons(), 0x02);
}

// The program's handler records each button state it is handed, with the retrace it came in.
TEST_F(InputRouterTest, AQuickClickIsHandedOverAsPressThenReleaseAFrameLater) {
  struct Seen {
    uint64_t retrace;
    uint16_t buttons;
  };
  std::vector<Seen> seen;
  pc::FarPtr handler = machine_.allocate_routine(
      [&](pc::Regs& r) {
        seen.push_back({retrace_, r.bx});
      },
      "test mouse handler");
  pc::Regs r;
  r.ax = 0x000C, r.cx = 0x1F, r.es = handler.seg, r.dx = handler.off;
  machine_.intr(0x33, r);
  auto buttons_seen = [&] {
    std::vector<uint16_t> b;
    for (const Seen& s : seen) b.push_back(s.buttons);
    return b;
  };

  // Press and release within one frame: the press at the next retrace, the release once a whole
  // frame (that retrace's) has shown the press.
  frame();
  input_.mouse_button(SDL_BUTTON_LEFT, true);
  input_.mouse_button(SDL_BUTTON_LEFT, false);
  EXPECT_TRUE(seen.empty());
  frame();
  ASSERT_EQ(buttons_seen(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(seen[0].retrace, 2u);
  frame();
  EXPECT_EQ(buttons_seen(), (std::vector<uint16_t>{1}));
  frame();
  ASSERT_EQ(buttons_seen(), (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(seen[1].retrace, 4u);

  // A double click in one frame counts twice, each press a frame of its own.
  for (int i = 0; i < 5; ++i) frame();
  seen.clear();
  for (bool down : {true, false, true, false}) input_.mouse_button(SDL_BUTTON_LEFT, down);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(buttons_seen(), (std::vector<uint16_t>{1, 0, 1, 0}));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].retrace, seen[i - 1].retrace + 2);

  // Held for a while, the release is handed over at the next retrace.
  seen.clear();
  input_.mouse_button(SDL_BUTTON_RIGHT, true);
  for (int i = 0; i < 10; ++i) frame();
  input_.mouse_button(SDL_BUTTON_RIGHT, false);
  frame();
  ASSERT_EQ(buttons_seen(), (std::vector<uint16_t>{2, 0}));
  EXPECT_EQ(seen[1].retrace, retrace_);

  // With interrupts off the press waits in the driver, and the release waits for it.
  seen.clear();
  machine_.cli();
  input_.mouse_button(SDL_BUTTON_LEFT, true);
  input_.mouse_button(SDL_BUTTON_LEFT, false);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(seen.empty());
  machine_.sti();
  EXPECT_EQ(buttons_seen(), (std::vector<uint16_t>{1}));
  frame();
  frame();
  frame();
  EXPECT_EQ(buttons_seen(), (std::vector<uint16_t>{1, 0}));
}

TEST(InputRouterNoMouse, WithoutAMouseDriverTheMouseIsIgnored) {
  pc::MachineConfig config;
  config.mouse = false;
  pc::Machine machine(config);
  InputLog log;
  InputRouter input(machine, log);
  EXPECT_TRUE(input.mouse_moved(10, 10, picture_rect(320, 240)));
  input.mouse_button(SDL_BUTTON_LEFT, true);
  EXPECT_EQ(machine.find_device<pc::MouseDriver>(), nullptr);
  EXPECT_TRUE(log.events().empty());
}

}  // namespace
}  // namespace host::sdl
