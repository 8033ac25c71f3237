/*
 * Pins down how host key presses and typed text become BIOS key words, PC scan codes or commands
 * of the front end. A key word has the scan code in its high byte and the character in its low
 * byte. Keys that type text give no word on the press, because their word is made from the text
 * that follows; the other keys must give theirs at once. Each test walks a table of cases through
 * one function, and no state passes between them.
 */
#include "host/sdl/key_map.h"

#include <gtest/gtest.h>

namespace host::sdl {
namespace {

TEST(KeyMap, KeysWithoutTextGiveTheirBiosKeyWords) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    uint16_t want;
  };
  // A zero low byte means the key has no character, as with the arrows. Function keys change their
  // scan code with the modifier: F1 is 0x3B alone and 0x54 with Shift. Ctrl with a letter gives
  // the letter's place in the alphabet, so C gives 3.
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 0x0E08},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0, 0x0F09},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_UP, SDLK_UP, 0, 0x4800},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 0x5000},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 0x4B00},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 0x4D00},
      {SDL_SCANCODE_HOME, SDLK_HOME, 0, 0x4700},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 0x5300},
      {SDL_SCANCODE_F1, SDLK_F1, 0, 0x3B00},
      {SDL_SCANCODE_F10, SDLK_F10, 0, 0x4400},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, 0x5400},
      {SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL, 0x5F00},
      {SDL_SCANCODE_F3, SDLK_F3, KMOD_LALT, 0x6A00},
      {SDL_SCANCODE_F11, SDLK_F11, 0, 0x8500},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},  // Ctrl+C
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},   // Alt+X
      // The letter follows the host layout: the key at Y's place types z on a German keyboard.
      {SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, 0x2C1A},
  };
  for (const Case& c : cases) {
    auto word = key_word_for_press(c.sc, c.sym, c.mod);
    // Must stay an ASSERT: it leaves the test before the next line dereferences an empty result.
    ASSERT_TRUE(word) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(*word, c.want) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
  }
}

// A word given here as well as for the text would enter the same character twice. Right Alt counts
// as AltGr and leaves the key to its text, while left Alt with X gives a word in the test above.
TEST(KeyMap, KeysThatTypeTextOrNothingGiveNoWordOnThePress) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 0},           {SDL_SCANCODE_M, SDLK_m, KMOD_LSHIFT},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0},   {SDL_SCANCODE_2, SDLK_2, KMOD_RALT},  // AltGr types
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0}, {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(key_word_for_press(c.sc, c.sym, c.mod)) << SDL_GetScancodeName(c.sc);
}

TEST(KeyMap, TypedTextCarriesTheScanCodesOfAUsKeyboard) {
  struct Case {
    const char* text;
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      {"m", {0x326D}},
      {"M", {0x324D}},
      {" ", {0x3920}},
      {"1!", {0x0231, 0x0221}},
      {"?", {0x353F}},
      {"~", {0x297E}},
      // CP437 characters beyond ASCII take the scan code of the key that typed them.
      {"\xC3\xA4", {0x2884}},  // ä
      {"\xC3\x9F", {0x28E1}},  // ß
      {"\xE2\x82\xAC", {}},    // the euro sign is not in code page 437
      {"\xC3", {}},            // a cut-off sequence
  };
  // 0x28 stands for the key that was pressed, here the US apostrophe key. It is used only where a
  // US keyboard has no key for the character: ä is 0x84 in code page 437 and gives 0x2884, while
  // "m" keeps its own 0x32.
  for (const Case& c : cases) EXPECT_EQ(key_words_for_text(c.text, 0x28), c.want) << c.text;
}

TEST(KeyMap, PcScanCodesFollowTheKeysPosition) {
  struct Case {
    SDL_Scancode sc;
    uint8_t want;
  };
  // Only the position counts here, unlike the Ctrl case above where the letter decides. Keypad 8
  // shares 0x48 with the up arrow, and 0 is the answer for a key without a code here, such as
  // Shift.
  const Case cases[] = {{SDL_SCANCODE_ESCAPE, 0x01},
                        {SDL_SCANCODE_1, 0x02},
                        {SDL_SCANCODE_0, 0x0B},
                        {SDL_SCANCODE_Q, 0x10},
                        {SDL_SCANCODE_A, 0x1E},
                        {SDL_SCANCODE_Z, 0x2C},
                        {SDL_SCANCODE_M, 0x32},
                        {SDL_SCANCODE_SLASH, 0x35},
                        {SDL_SCANCODE_SPACE, 0x39},
                        {SDL_SCANCODE_F1, 0x3B},
                        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
                        {SDL_SCANCODE_KP_8, 0x48},
                        {SDL_SCANCODE_LSHIFT, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(pc_scan_code(c.sc), c.want) << SDL_GetScancodeName(c.sc);
}

TEST(KeyMap, TheFrontEndKeepsItsOwnKeys) {
  struct Case {
    SDL_Scancode sc;
    uint16_t mod;
    FrontEndKey want;
  };
  // The modifiers are part of the match: F12 alone takes a screenshot, with Ctrl it raises the
  // volume, and with Shift it is no command. Plain Tab is a command here although
  // key_word_for_press also has a word for it, so a caller has to ask front_end_key first to keep
  // it from the program.
  const Case cases[] = {
      {SDL_SCANCODE_F12, 0, FrontEndKey::kScreenshot},
      {SDL_SCANCODE_F5, KMOD_LCTRL, FrontEndKey::kScreenshot},
      {SDL_SCANCODE_F5, 0, FrontEndKey::kNone},
      {SDL_SCANCODE_PAUSE, 0, FrontEndKey::kPause},
      {SDL_SCANCODE_PAUSE, KMOD_LALT, FrontEndKey::kPause},
      {SDL_SCANCODE_RETURN, KMOD_LALT, FrontEndKey::kFullscreen},
      {SDL_SCANCODE_RETURN, 0, FrontEndKey::kNone},
      {SDL_SCANCODE_F12, KMOD_LSHIFT, FrontEndKey::kNone},
      {SDL_SCANCODE_F9, KMOD_LCTRL, FrontEndKey::kQuit},
      {SDL_SCANCODE_Q, KMOD_RCTRL, FrontEndKey::kQuit},
      {SDL_SCANCODE_F9, 0, FrontEndKey::kNone},
      {SDL_SCANCODE_Q, 0, FrontEndKey::kNone},
      {SDL_SCANCODE_F11, KMOD_LCTRL, FrontEndKey::kVolumeDown},
      {SDL_SCANCODE_F12, KMOD_LCTRL, FrontEndKey::kVolumeUp},
      {SDL_SCANCODE_F11, 0, FrontEndKey::kNone},
      {SDL_SCANCODE_TAB, 0, FrontEndKey::kSceneBar},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, FrontEndKey::kNone},
      {SDL_SCANCODE_I, 0, FrontEndKey::kOverlay},
      {SDL_SCANCODE_I, KMOD_LSHIFT, FrontEndKey::kOverlay},
      {SDL_SCANCODE_I, KMOD_LCTRL, FrontEndKey::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(front_end_key(c.sc, c.mod), c.want) << SDL_GetScancodeName(c.sc);
}

}  // namespace
}  // namespace host::sdl
