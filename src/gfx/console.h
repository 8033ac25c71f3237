// Video modes and the text console: the text-memory segment, default palette loading, and
// a small console that writes straight into text memory inside a window.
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

void text_segment_startup(Program& p);
void palette_loading_on(Program& p);
void set_text_mode(Program& p, uint16_t mode);
void console_write(Program& p, pc::FarPtr text);
uint16_t console_write_n(Program& p, pc::FarPtr buffer, uint16_t n);

}  // namespace zolk
