// BIOS key words (scan code << 8 | ASCII) of a US keyboard, for front-ends and scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

inline constexpr uint16_t kKeyEnter = 0x1C0D;
inline constexpr uint16_t kKeyEsc = 0x011B;
inline constexpr uint16_t kKeySpace = 0x3920;
inline constexpr uint16_t kKeyBackspace = 0x0E08;
inline constexpr uint16_t kKeyTab = 0x0F09;
inline constexpr uint16_t kKeyUp = 0x4800;
inline constexpr uint16_t kKeyDown = 0x5000;
inline constexpr uint16_t kKeyLeft = 0x4B00;
inline constexpr uint16_t kKeyRight = 0x4D00;
// F1..F10 are 3B00h..4400h.
constexpr uint16_t key_function(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }

// The key word of a printable ASCII character typed on a US keyboard (shifted or not).
std::optional<uint16_t> key_word_for_char(char c);
// A key named as in key scripts: one character, Enter, Esc, Space, Up, Down, Left, Right,
// Backspace, Tab, F1..F10, or a key word written 0xHHHH.
std::optional<uint16_t> key_word_for_name(std::string_view name);

}  // namespace host
