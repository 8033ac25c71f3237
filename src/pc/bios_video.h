// The video BIOS on INT 10h: mode set (00h), cursor (02h, 03h), window scroll (06h), mode query
// (0Fh), EGA/VGA information and default palette loading (12h, BL = 10h / 31h). Keeps the BIOS
// data area's video bytes at 0040h, and the last text screen for the front-ends' run summary.
// With the equipment word saying monochrome, a text-mode set gives mode 7 at B000h.
#pragma once

#include <array>
#include <cstdint>

#include "pc/bios_data_area.h"
#include "pc/device.h"
#include "pc/regs.h"

namespace pc {

class Machine;

// 80 x 25 character/attribute cells and the cursor, as shown to a person.
struct TextScreen {
  std::array<uint8_t, 4000> cells{};
  uint8_t cursor_row = 0, cursor_col = 0;
};

class BiosVideo final : public Device {
 public:
  explicit BiosVideo(Machine& machine);

  // The text screen left behind when the display last went from a text mode to a graphics
  // mode (blank until then).
  const std::array<uint8_t, 4000>& last_text_cells() const { return last_text_.cells; }
  // The text screen to report: the text memory now if a text mode is active, else the screen
  // left behind when the display last left a text mode.
  TextScreen report_text_screen() const;

  bool default_palette_loading() const;

 private:
  void handle(Regs& regs);
  void set_mode(uint8_t mode_and_flags);
  void scroll_up(const Regs& regs);
  TextScreen current_text_screen() const;
  uint32_t text_base() const;

  Machine& machine_;
  TextScreen last_text_;
};

}  // namespace pc
