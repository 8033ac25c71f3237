// Scripted input for headless runs: one event per line, '#' starts a comment.
//   RETRACE key K          K: one character, Enter, Esc, Space, Up, Down, Left, Right,
//                          Backspace, Tab, F1..F10, or a key word 0xHHHH
//   RETRACE mouse X Y      mouse position in driver units
//   RETRACE buttons MASK   mouse buttons (bit 0 left, 1 right, 2 middle)
// RETRACE counts retrace starts since the program started; 0 means before it starts.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace host {

struct ScriptEvent {
  enum class Kind { kKey, kMouse, kButtons };
  uint64_t retrace = 0;
  Kind kind = Kind::kKey;
  uint16_t key_word = 0;
  int32_t x = 0, y = 0;
  uint8_t buttons = 0;
};

// Events in file order, stable-sorted by retrace. Throws std::runtime_error naming the line
// and the defect for a malformed line.
std::vector<ScriptEvent> parse_key_script(std::istream& in);

}  // namespace host
