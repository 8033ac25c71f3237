// Video modes and the text console: the text-memory segment, default palette loading, and
// a small console that writes straight into text memory inside a window.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

void text_segment_startup(Program& p);
void palette_loading_on(Program& p);
void set_text_mode(Program& p, uint16_t mode);
void console_write(Program& p, pc::FarPtr text);
uint16_t console_write_n(Program& p, pc::FarPtr buffer, uint16_t n);

}  // namespace zolk
