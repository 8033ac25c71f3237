/*
 * Sets text modes through the video BIOS and writes characters straight into text memory, keeping
 * to the window in p.console. set_text_mode sizes that window to the whole screen, and
 * console_write wraps and scrolls within it. The cursor position is not stored here: each write
 * fetches it from the BIOS and puts it back at the end.
 */
#include "gfx/console.h"

#include "app/program.h"
#include "rt/dos_calls.h"

namespace zolk {

namespace {

// Linear addresses in the BIOS data area, which the BIOS updates on a mode set.
constexpr uint32_t kBiosMode = 0x449;
constexpr uint32_t kBiosColumns = 0x44A;
constexpr uint32_t kBiosRowsMinusOne = 0x484;
constexpr uint32_t kBiosEgaControl = 0x487;

bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

void default_graphics_output(Program& p, pc::FarPtr) {
  static constexpr char kMessage[] = "CRT-Grafikroutinen nicht initialisiert!\r\n";
  pc::FarPtr text = p.far_string(kMessage);
  rt::dos_write(p.bus, 2, text, sizeof kMessage - 1);
  p.rt.exit(10);
}

// BIOS function 06h: lines = 0 clears the whole window, and new lines are filled with the current
// attribute.
void scroll_up(Program& p, uint8_t lines) {
  const TextWindow& w = p.console.text_window;
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x0600 | lines);
  r.bx = static_cast<uint16_t>(p.console.text_attr << 8);
  r.cx = static_cast<uint16_t>(w.top << 8 | w.left);
  r.dx = static_cast<uint16_t>(w.bottom << 8 | w.right);
  p.int86(0x10, r);
}

void set_cursor(Program& p, uint8_t row, uint8_t col) {
  p.int86(0x10, pc::Regs{.ax = 0x0200, .bx = 0, .dx = static_cast<uint16_t>(row << 8 | col)});
}

}  // namespace

void text_segment_startup(Program& p) {
  pc::Regs r = p.int86(0x10, pc::Regs{.ax = 0x0F00});
  // Mode 7 is monochrome text, whose memory starts at B000h; other modes keep the segment already
  // set.
  if (r.al() == 7) p.console.text_segment = 0xB000;
}

// Affects later mode sets only, so it has to run before set_text_mode to have an effect there.
void palette_loading_on(Program& p) { p.int86(0x10, pc::Regs{.ax = 0x1200, .bx = 0x0031}); }

void set_text_mode(Program& p, uint16_t mode) {
  pc::Memory& m = p.mem();
  m.write8(kBiosEgaControl, static_cast<uint8_t>(m.read8(kBiosEgaControl) & ~1u));
  p.int86(0x10, pc::Regs{.ax = static_cast<uint16_t>(mode & 0xFF)});
  uint8_t columns = m.read8(kBiosColumns);
  uint8_t rows = 25;
  pc::Regs info = p.int86(0x10, pc::Regs{.ax = 0x1200, .bx = 0x0010});
  // A BIOS without this function returns BL unchanged; the row byte is then not used and 25 rows
  // stand. A stored 49 means 50 rows.
  if (info.bl() != 0x10) rows = static_cast<uint8_t>(m.read8(kBiosRowsMinusOne) + 1);
  p.console.text_window = {0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1)};
  // The window must be set by now, since scroll_up takes the area to clear from it.
  scroll_up(p, 0);
  set_cursor(p, 0, 0);
}

void console_write(Program& p, pc::FarPtr text) {
  pc::Memory& m = p.mem();
  if (!is_text_mode(m.read8(kBiosMode))) {
    auto out = p.console.graphics_output ? p.console.graphics_output : default_graphics_output;
    out(p, text);
    return;
  }
  pc::Regs cur = p.int86(0x10, pc::Regs{.ax = 0x0300, .bx = 0});
  int row = cur.dh(), col = cur.dl();
  const TextWindow& w = p.console.text_window;
  const uint8_t columns = m.read8(kBiosColumns);
  // Called after every step down, so a row that started inside the window is at most one below it
  // and a single scroll suffices.
  auto scroll_check = [&] {
    if (row > w.bottom) {
      scroll_up(p, 1);
      --row;
    }
  };
  for (pc::FarPtr at = text;; at = at + 1) {
    uint8_t c = m.read8(at);
    if (c == 0) break;
    // A line feed keeps the column; only a carriage return goes back to the left edge, so a new
    // line needs both.
    if (c == 0x0A) {
      ++row;
      scroll_check();
    } else if (c == 0x0D) {
      col = w.left;
    } else if (c == 0x08) {
      if (col > w.left) --col;  // stays at the left edge
    } else {
      // Each cell is a character byte and an attribute byte. In 80 columns, row 2, column 5 lies
      // at 2 * 160 + 10 = 330.
      uint32_t cell =
          (uint32_t{p.console.text_segment} << 4) + static_cast<uint32_t>(row * 2 * columns + col * 2);
      m.write8(cell, c);
      m.write8(cell + 1, p.console.text_attr);
      if (++col > w.right) {
        col = w.left;
        ++row;
        scroll_check();
      }
    }
  }
  set_cursor(p, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

// Puts a temporary NUL at buffer[n], so that byte must be writable; it is restored afterwards. A
// zero byte among the n ends the output early, but the result is still n.
uint16_t console_write_n(Program& p, pc::FarPtr buffer, uint16_t n) {
  pc::Memory& m = p.mem();
  uint8_t saved = m.read8(buffer + n);
  m.write8(buffer + n, 0);
  console_write(p, buffer);
  m.write8(buffer + n, saved);
  return n;
}

}  // namespace zolk
