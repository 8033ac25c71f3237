// The video BIOS on INT 10h: mode set (00h), cursor (02h, 03h), window scroll (06h), mode query
// (0Fh), EGA/VGA information and default palette loading (12h, BL = 10h / 31h). Keeps the BIOS
// data area's video bytes at 0040h, and the last text screen for the front-ends' run summary.
// With the equipment word saying monochrome, a text-mode set gives mode 7 at B000h.
#pragma once

#include <array>
#include <cstdint>

#include "pc/device.h"
#include "pc/regs.h"

namespace pc {

class Machine;

// Video bytes of the BIOS data area (linear addresses).
namespace bda {
inline constexpr uint32_t kEquipment = 0x410;     // word; bits 4-5: initial video mode
inline constexpr uint32_t kVideoMode = 0x449;     // byte
inline constexpr uint32_t kColumns = 0x44A;       // word
inline constexpr uint32_t kPageSize = 0x44C;      // word, bytes per page
inline constexpr uint32_t kPageStart = 0x44E;     // word
inline constexpr uint32_t kCursorPos = 0x450;     // 8 words: column, row per page
inline constexpr uint32_t kCursorShape = 0x460;   // word: end line, start line
inline constexpr uint32_t kActivePage = 0x462;    // byte
inline constexpr uint32_t kCrtcPort = 0x463;      // word: 3D4h colour, 3B4h mono
inline constexpr uint32_t kRowsMinusOne = 0x484;  // byte
inline constexpr uint32_t kCharHeight = 0x485;    // word
inline constexpr uint32_t kEgaControl = 0x487;    // byte; bit 7: memory not cleared at mode set
inline constexpr uint32_t kEgaSwitches = 0x488;   // byte
inline constexpr uint32_t kVgaControl = 0x489;    // byte; bit 3: default palette loading off
}  // namespace bda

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
