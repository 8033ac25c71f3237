// Keyboard steering of the pointer: cursor keys move it in fixed steps inside its range,
// Enter clicks the left button, Esc is reported to the caller, 'm' and 'M' toggle the music.
#pragma once

#include <cstdint>

namespace zolk {

struct Program;

// Distance of one cursor-key step, in MouseState units.
inline constexpr int16_t kSteerStep = 8;

// Key words as read with the keyboard BIOS: the ASCII byte, or scan code x 256 without one.
namespace key_word {
inline constexpr uint16_t kEnter = 0x000D;
inline constexpr uint16_t kEsc = 0x001B;
inline constexpr uint16_t kUpperM = 0x004D;
inline constexpr uint16_t kLowerM = 0x006D;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kDown = 0x5000;
}  // namespace key_word

// Acts on one key; 1 when it was Esc, otherwise 0.
uint16_t steer_pointer(Program& p, uint16_t key);

}  // namespace zolk
