/*
 * Translates SDL keys and typed text into 16-bit key words, and picks out the keys that never
 * reach the program. A press is first offered to front_end_key, then to key_word_for_press; what
 * neither takes arrives later as UTF-8 in key_words_for_text, together with the scan code
 * pc_scan_code gave for the key. The functions keep no state, so the caller has to carry that scan
 * code from the press to the text.
 */
#include "host/sdl/key_map.h"

#include "host/keys.h"
#include "media/cp437.h"

namespace host::sdl {

namespace {

constexpr uint16_t kCtrl = KMOD_CTRL;
constexpr uint16_t kShift = KMOD_SHIFT;
// Only the left Alt key: the right one is AltGr on many layouts and types characters.
constexpr uint16_t kAlt = KMOD_LALT;

// The character the key at a main-block position types on a US keyboard, unshifted.
char us_character(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<char>('a' + (sc - SDL_SCANCODE_A));
  // SDL numbers the digit keys 1 to 9 and then 0, so 0 can't join this range: it would come out as
  // the character after '9'.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<char>('1' + (sc - SDL_SCANCODE_1));
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    case SDL_SCANCODE_BACKSLASH:
    // This is the key that ISO keyboards have where US ones have the backslash, so both share one
    // position.
    case SDL_SCANCODE_NONUSHASH:
      return '\\';
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
      return '/';
    case SDL_SCANCODE_SPACE:
      return ' ';
    default:
      return 0;
  }
}

uint8_t scan_of_char(char c) {
  // The scan code is the high byte of the character's key word; a character without a key word
  // gives 0.
  auto word = key_word_for_char(c);
  return word ? static_cast<uint8_t>(*word >> 8) : 0;
}

// With ascii left out the low byte is 0, as for keys that have no character: word(0x47) is 0x4700.
constexpr uint16_t word(uint8_t scan, uint8_t ascii = 0) { return static_cast<uint16_t>(scan << 8 | ascii); }

// Function keys F1..F10 plain, with Shift, with Ctrl and with Alt; F11 and F12.
std::optional<uint16_t> function_key(SDL_Scancode sc, uint16_t mod) {
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    auto n = static_cast<uint8_t>(sc - SDL_SCANCODE_F1);
    // The order decides when several modifiers are held: Alt wins over Ctrl, and Ctrl over Shift.
    // Alt+Shift+F3 has n = 2 and gives 0x6A00.
    if (mod & kAlt) return word(static_cast<uint8_t>(0x68 + n));
    if (mod & kCtrl) return word(static_cast<uint8_t>(0x5E + n));
    if (mod & kShift) return word(static_cast<uint8_t>(0x54 + n));
    return word(static_cast<uint8_t>(0x3B + n));
  }
  // Modifiers make no difference to F11 and F12 here; their combinations with Ctrl are taken by
  // front_end_key before a press gets this far.
  if (sc == SDL_SCANCODE_F11) return word(0x85);
  if (sc == SDL_SCANCODE_F12) return word(0x86);
  return std::nullopt;
}

std::optional<uint16_t> editing_key(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_UP:
      return kKeyUp;
    case SDL_SCANCODE_DOWN:
      return kKeyDown;
    case SDL_SCANCODE_LEFT:
      return kKeyLeft;
    case SDL_SCANCODE_RIGHT:
      return kKeyRight;
    case SDL_SCANCODE_HOME:
      return word(0x47);
    case SDL_SCANCODE_END:
      return word(0x4F);
    case SDL_SCANCODE_PAGEUP:
      return word(0x49);
    case SDL_SCANCODE_PAGEDOWN:
      return word(0x51);
    case SDL_SCANCODE_INSERT:
      return word(0x52);
    case SDL_SCANCODE_DELETE:
      return word(0x53);
    default:
      return std::nullopt;
  }
}

// Decodes one UTF-8 sequence at `i`; U+FFFD for a malformed one.
char32_t next_code_point(std::string_view s, size_t& i) {
  // The lead byte is consumed before anything is checked, so each call moves i forward and the
  // caller's loop ends on malformed text too. The caller makes sure that i is inside the string.
  auto b = static_cast<uint8_t>(s[i++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // A continuation byte (0x80 to 0xBF) can't start a sequence.
  if (b >= 0x80 && extra == 0) return 0xFFFD;
  char32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is left in place and decoded by the next call: E2 41 gives
    // U+FFFD and then 'A'.
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: C3 A4 starts with 3 and becomes 3 << 6 | 0x24 = 0xE4,
    // the letter ä.
    cp = cp << 6 | (static_cast<uint8_t>(s[i++]) & 0x3F);
  }
  return cp;
}

std::optional<uint8_t> cp437_byte(char32_t cp) {
  // The search covers the upper half only, since printable ASCII has its own branch in
  // key_words_for_text.
  for (int b = 0x80; b < 0x100; ++b)
    if (media::cp437_to_unicode(static_cast<uint8_t>(b)) == cp) return static_cast<uint8_t>(b);
  return std::nullopt;
}

}  // namespace

FrontEndKey front_end_key(SDL_Scancode sc, uint16_t mod) {
  // KMOD_ALT covers both Alt keys, unlike kAlt. The lock keys' bits in mod are not looked at, so
  // Caps Lock or Num Lock changes none of these tests.
  if (sc == SDL_SCANCODE_F12 && !(mod & (kCtrl | kShift | KMOD_ALT))) return FrontEndKey::kScreenshot;
  if (sc == SDL_SCANCODE_F5 && (mod & kCtrl)) return FrontEndKey::kScreenshot;
  if (sc == SDL_SCANCODE_PAUSE) return FrontEndKey::kPause;
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT))
    return FrontEndKey::kFullscreen;
  if ((sc == SDL_SCANCODE_F9 || sc == SDL_SCANCODE_Q) && (mod & kCtrl)) return FrontEndKey::kQuit;
  if (sc == SDL_SCANCODE_F11 && (mod & kCtrl)) return FrontEndKey::kVolumeDown;
  if (sc == SDL_SCANCODE_F12 && (mod & kCtrl)) return FrontEndKey::kVolumeUp;
  if (sc == SDL_SCANCODE_TAB && !(mod & (kCtrl | kShift | KMOD_ALT))) return FrontEndKey::kSceneBar;
  // Tested by position, whichever letter the host's layout puts there. Right Alt counts as a
  // modifier here, so a character typed with AltGr on this key still gets through.
  if (sc == SDL_SCANCODE_I && !(mod & (kCtrl | KMOD_ALT))) return FrontEndKey::kOverlay;
  return FrontEndKey::kNone;
}

uint8_t pc_scan_code(SDL_Scancode sc) {
  // A result of 0 means the key is not among the character keys, and the search goes on below.
  if (char c = us_character(sc)) return scan_of_char(c);
  switch (sc) {
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    default:
      break;
  }
  // Asked without modifiers because the result names the key's position: F1 is 0x3B even while
  // Shift is held.
  if (auto w = function_key(sc, 0)) return static_cast<uint8_t>(*w >> 8);
  if (auto w = editing_key(sc)) return static_cast<uint8_t>(*w >> 8);
  return 0;
}

std::optional<uint16_t> key_word_for_press(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return (mod & kCtrl) ? word(0x1C, 0x0A) : kKeyEnter;
    case SDL_SCANCODE_ESCAPE:
      return kKeyEsc;
    case SDL_SCANCODE_BACKSPACE:
      return (mod & kCtrl) ? word(0x0E, 0x7F) : kKeyBackspace;
    case SDL_SCANCODE_TAB:
      // Shift+Tab has no character, so its low byte is 0.
      return (mod & kShift) ? word(0x0F) : kKeyTab;
    default:
      break;
  }
  if (auto w = function_key(sc, mod)) return w;
  if (auto w = editing_key(sc)) return w;
  // Ctrl and Alt with a letter type no text: Ctrl gives the control character, Alt the scan
  // code alone. The letter follows the host's layout.
  if ((mod & (kCtrl | kAlt)) && sym >= 'a' && sym <= 'z') {
    uint8_t scan = scan_of_char(static_cast<char>(sym));
    // Alt is tested first, so left Alt and Ctrl together with a letter count as Alt.
    if (mod & kAlt) return word(scan);
    // The letters a to z become 1 to 26, so Ctrl+C has 3 in its low byte.
    return word(scan, static_cast<uint8_t>(sym - 'a' + 1));
  }
  return std::nullopt;
}

std::vector<uint16_t> key_words_for_text(std::string_view utf8, uint8_t scan_code) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = next_code_point(utf8, i);
    if (cp >= 0x20 && cp < 0x7F) {
      if (auto w = key_word_for_char(static_cast<char>(cp))) words.push_back(*w);
    } else if (auto b = cp437_byte(cp)) {
      // Example: ä is 0x84 in code page 437, so typed with the key of scan code 0x28 it becomes
      // 0x2884.
      words.push_back(word(scan_code, *b));
    }
  }
  return words;
}

}  // namespace host::sdl
