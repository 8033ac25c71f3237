// State of the text console (gfx/console.h), a member of Program.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/memory.h"

namespace zolk {

struct Program;

struct TextWindow {
  uint8_t top = 0, left = 0, bottom = 0, right = 0;  // rows and columns, inclusive
};

struct ConsoleState {
  uint16_t text_segment = 0xB800;
  uint8_t text_attr = 0;
  TextWindow text_window;
  // Output of text while a graphics mode is active; the default ends the program.
  std::function<void(Program&, pc::FarPtr text)> graphics_output;
};

}  // namespace zolk
