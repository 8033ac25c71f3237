// Host keys to BIOS key words (scan code << 8 | ASCII) as a US keyboard BIOS reports them.
//
// Characters arrive from the host as text, so the host's keyboard layout decides which
// character a key types (including the German umlauts, which become their CP437 bytes); keys
// without a character (Enter, Esc, Backspace, Tab, cursor and editing keys, function keys) and
// Ctrl/Alt combinations come from key presses. The front-end's own keys are told apart first.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host::sdl {

// Keys the front-end keeps for itself: F12 and Ctrl+F5 take a screenshot, Pause and Alt+Pause
// pause the run, Alt+Enter switches between window and full screen, Ctrl+F9 and Ctrl+Q end
// the run, Ctrl+F11 and Ctrl+F12 turn the volume down and up, Tab shows or hides the scene bar,
// I (or Shift+I) the overlay. (Shift+Tab still reaches the program.)
enum class FrontEndKey {
  kNone,
  kScreenshot,
  kPause,
  kFullscreen,
  kQuit,
  kVolumeDown,
  kVolumeUp,
  kSceneBar,
  kOverlay
};
FrontEndKey front_end_key(SDL_Scancode scancode, uint16_t mod);

// The PC keyboard's scan code for the key at `scancode`'s position (0 when it has none).
uint8_t pc_scan_code(SDL_Scancode scancode);

// The key word of a key press, for keys that type no text; nothing for keys whose character
// comes as text (and for keys the BIOS ignores, like the modifiers).
std::optional<uint16_t> key_word_for_press(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

// The key words of typed text (UTF-8). ASCII characters carry the scan code a US keyboard gives
// them; other characters of code page 437 carry `scan_code` (the key that typed them); characters
// outside code page 437 are dropped.
std::vector<uint16_t> key_words_for_text(std::string_view utf8, uint8_t scan_code);

}  // namespace host::sdl
