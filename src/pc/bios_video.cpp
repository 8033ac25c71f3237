/*
 * Answers INT 10h by keeping the video bytes of the BIOS data area, the text memory and the VGA
 * device in step. The constructor fills in the equipment and control bytes, sets the first mode
 * and then hooks the interrupt. Later calls read their state back from the PC's memory, so a
 * program that writes those bytes itself affects what they do. A mode set passes through the data
 * area and the display memory before it reaches the VGA, and saves the text screen when text gives
 * way to graphics.
 */
#include "pc/bios_video.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/vga.h"

namespace pc {

namespace {

constexpr uint32_t kColourText = 0xB8000;
constexpr uint32_t kMonoText = 0xB0000;
constexpr uint32_t kGraphics = 0xA0000;
constexpr uint16_t kDefaultCursorShape = 0x0607;

struct ModeInfo {
  uint8_t columns;
  uint8_t rows;
  uint32_t clear_base;  // linear start of the memory a mode set clears
  uint32_t clear_bytes;
  uint16_t page_bytes;
};

// Gives the geometry and the memory to clear for each mode. Rows are text rows also for graphics
// modes: 30 for 11h and 12h, 25 for the others. Mode 13h clears 64000 bytes, one for each of its
// 320 x 200 pixels.
ModeInfo mode_info(uint8_t mode) {
  switch (mode) {
    case 0x00:
    case 0x01:
      return {40, 25, kColourText, 0x8000, 0x0800};
    case 0x02:
    case 0x03:
      return {80, 25, kColourText, 0x8000, 0x1000};
    case 0x07:
      return {80, 25, kMonoText, 0x1000, 0x1000};
    case 0x04:
    case 0x05:
      return {40, 25, kColourText, 0x4000, 0x4000};
    case 0x06:
      return {80, 25, kColourText, 0x4000, 0x4000};
    case 0x0D:
      return {40, 25, kGraphics, 0x10000, 0x2000};
    case 0x0E:
      return {80, 25, kGraphics, 0x10000, 0x4000};
    case 0x0F:
    case 0x10:
      return {80, 25, kGraphics, 0x10000, 0x8000};
    case 0x11:
    case 0x12:
      return {80, 30, kGraphics, 0x10000, 0xA000};
    case 0x13:
      return {40, 25, kGraphics, 64000, 0x0000};
    default:
      return {80, 25, kGraphics, 0, 0};  // unknown mode: nothing is cleared
  }
}

}  // namespace

BiosVideo::BiosVideo(Machine& machine) : machine_(machine) {
  Memory& mem = machine.memory();
  const bool mono = machine.config().monochrome;
  // Bits 4-5 are replaced and the rest of the word is kept. This must come before the set_mode
  // call below, which reads these bits to choose between colour and monochrome text.
  uint16_t equipment = static_cast<uint16_t>(mem.read16(bda::kEquipment) & ~0x30);
  mem.write16(bda::kEquipment, static_cast<uint16_t>(equipment | (mono ? 0x30 : 0x20)));
  mem.write8(bda::kEgaControl, 0x60);
  mem.write8(bda::kEgaSwitches, 0x09);
  mem.write8(bda::kVgaControl, 0x11);  // VGA active, 400 lines, default palette loading on
  mem.write16(bda::kCharHeight, 16);
  // Fills the saved screen with blanks in attribute 07h, so a report made before any text screen
  // was saved shows spaces, not zero bytes.
  for (size_t i = 0; i < last_text_.cells.size(); i += 2) {
    last_text_.cells[i] = ' ';
    last_text_.cells[i + 1] = 0x07;
  }
  set_mode(mono ? 0x07 : 0x03);
  machine.set_vector(0x10, machine.allocate_routine([this](Regs& r) { handle(r); }, "bios video"));
}

bool BiosVideo::default_palette_loading() const {
  return (machine_.memory().read8(bda::kVgaControl) & 0x08) == 0;
}

// Relies on the mode byte in the data area, not on the VGA, so the result changes as soon as
// set_mode writes that byte.
uint32_t BiosVideo::text_base() const {
  return machine_.memory().read8(bda::kVideoMode) == 0x07 ? kMonoText : kColourText;
}

TextScreen BiosVideo::current_text_screen() const {
  const Memory& mem = machine_.memory();
  TextScreen s;
  // Copies 4000 bytes (80 x 25 cells of 2 bytes) from the start of text memory, and the cursor
  // below is that of page 0, whichever page is active.
  mem.copy_out(text_base(), s.cells.data(), s.cells.size());
  s.cursor_col = mem.read8(bda::kCursorPos);
  s.cursor_row = mem.read8(bda::kCursorPos + 1);
  return s;
}

TextScreen BiosVideo::report_text_screen() const {
  return Vga::is_text_mode(machine_.vga().mode()) ? current_text_screen() : last_text_;
}

void BiosVideo::set_mode(uint8_t mode_and_flags) {
  Memory& mem = machine_.memory();
  uint8_t mode = mode_and_flags & 0x7F;
  // A monochrome adapter has one text mode: a BIOS whose equipment word says so sets mode 7
  // (text at B000h) for any of the colour text modes.
  if (mode <= 3 && (mem.read16(bda::kEquipment) & 0x30) == 0x30) mode = 0x07;
  const bool keep_memory = (mode_and_flags & 0x80) != 0;
  const uint8_t old_mode = machine_.vga().mode();
  // The old screen has to be saved before the mode byte changes, because text_base reads it, and
  // before the clearing below, which may wipe the cells.
  if (Vga::is_text_mode(old_mode) && !Vga::is_text_mode(mode)) last_text_ = current_text_screen();

  const ModeInfo info = mode_info(mode);
  mem.write8(bda::kVideoMode, mode);
  mem.write16(bda::kColumns, info.columns);
  mem.write16(bda::kPageSize, info.page_bytes);
  mem.write16(bda::kPageStart, 0);
  for (uint32_t page = 0; page < 8; ++page) mem.write16(bda::kCursorPos + page * 2, 0);
  mem.write16(bda::kCursorShape, kDefaultCursorShape);
  mem.write8(bda::kActivePage, 0);
  mem.write16(bda::kCrtcPort, mode == 0x07 ? 0x3B4 : 0x3D4);
  mem.write8(bda::kRowsMinusOne, static_cast<uint8_t>(info.rows - 1));
  const uint8_t control = mem.read8(bda::kEgaControl);
  // Bit 7 follows the request each time. Setting mode 83h selects mode 3, leaves memory alone and
  // turns a control byte of 60h into E0h; a later plain 03h turns it back into 60h.
  mem.write8(bda::kEgaControl, static_cast<uint8_t>((control & 0x7F) | (keep_memory ? 0x80 : 0)));

  if (!keep_memory && info.clear_bytes) {
    if (Vga::is_text_mode(mode)) {
      // The low byte of 0720h lands at the even address as the character (20h, a space), the high
      // byte after it as the attribute (07h).
      for (uint32_t i = 0; i < info.clear_bytes; i += 2) mem.write16(info.clear_base + i, 0x0720);
    } else {
      mem.fill(info.clear_base, 0, info.clear_bytes);
    }
  }
  machine_.vga().set_mode(mode);
  // The palette is loaded after the VGA has its new mode, and only if the program has not switched
  // this off through function 12h; otherwise this code leaves the colours to the program.
  if (default_palette_loading()) machine_.vga().load_dac(vga_default_palette());
}

// Moves the window from CH,CL (top, left) to DH,DL (bottom, right) up by AL lines and fills the
// freed lines with spaces in attribute BH. It changes cells at the start of text memory and leaves
// the cursor alone.
void BiosVideo::scroll_up(const Regs& regs) {
  Memory& mem = machine_.memory();
  if (!Vga::is_text_mode(mem.read8(bda::kVideoMode))) return;  // text memory only
  const unsigned columns = mem.read16(bda::kColumns);
  const unsigned rows = mem.read8(bda::kRowsMinusOne) + 1u;
  if (columns == 0) return;
  const unsigned top = regs.ch(), left = regs.cl();
  const unsigned bottom = std::min<unsigned>(regs.dh(), rows - 1);
  const unsigned right = std::min<unsigned>(regs.dl(), columns - 1);
  // Only the lower right corner is clamped, so a window that starts off the screen, say at row 30
  // of 25, ends up with top above bottom and is dropped here.
  if (top > bottom || left > right) return;
  const unsigned height = bottom - top + 1;
  unsigned lines = regs.al();
  // A count of 0, or one larger than the window, blanks the whole window.
  if (lines == 0 || lines > height) lines = height;
  const uint32_t base = text_base();
  auto cell = [&](unsigned row, unsigned col) { return base + (row * columns + col) * 2; };
  const uint16_t blank = static_cast<uint16_t>((regs.bh() << 8) | ' ');
  // Rows go from top to bottom because each one is copied from a row further down, which must not
  // have been overwritten yet. With rows 0 to 24 and one line, rows 0 to 23 take rows 1 to 24, and
  // row 24 becomes blank.
  for (unsigned row = top; row <= bottom; ++row) {
    const unsigned from = row + lines;
    for (unsigned col = left; col <= right; ++col)
      mem.write16(cell(row, col), from <= bottom ? mem.read16(cell(from, col)) : blank);
  }
}

void BiosVideo::handle(Regs& regs) {
  Memory& mem = machine_.memory();
  machine_.trace().record(trace_key::kBiosVideoCalls, regs.ax);
  switch (regs.ah()) {
    case 0x00:
      machine_.trace().record(trace_key::kModeSets, regs.al() & 0x7F);
      set_mode(regs.al());
      break;
    case 0x02:
      // There are eight position words; page 8 would land on 460h, the cursor shape.
      if (regs.bh() < 8) {
        mem.write8(bda::kCursorPos + regs.bh() * 2u, regs.dl());
        mem.write8(bda::kCursorPos + regs.bh() * 2u + 1, regs.dh());
      }
      break;
    case 0x03: {
      // The page number is reduced to 0..7, so asking for page 9 returns the position of page 1.
      const uint32_t pos = bda::kCursorPos + (regs.bh() & 7u) * 2u;
      regs.set_dl(mem.read8(pos));
      regs.set_dh(mem.read8(pos + 1));
      regs.cx = mem.read16(bda::kCursorShape);
      break;
    }
    case 0x06:
      scroll_up(regs);
      break;
    case 0x0F:
      regs.set_al(mem.read8(bda::kVideoMode));
      regs.set_ah(static_cast<uint8_t>(mem.read16(bda::kColumns)));
      regs.set_bh(mem.read8(bda::kActivePage));
      break;
    case 0x12:
      if (regs.bl() == 0x10) {
        regs.set_bh(mem.read16(bda::kCrtcPort) == 0x3B4 ? 1 : 0);
        regs.set_bl(3);  // 256 KiB
        regs.cx = 0;
      } else if (regs.bl() == 0x31) {
        // Bit 3 works in reverse: AL = 0 clears it and so enables palette loading, AL = 1 sets it.
        // The change shows at the next mode set. AL = 12h is the answer for a request that was
        // carried out; other values of AL change nothing.
        const uint8_t control = mem.read8(bda::kVgaControl);
        if (regs.al() == 0) {
          mem.write8(bda::kVgaControl, static_cast<uint8_t>(control & ~0x08));
          regs.set_al(0x12);
        } else if (regs.al() == 1) {
          mem.write8(bda::kVgaControl, static_cast<uint8_t>(control | 0x08));
          regs.set_al(0x12);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace pc
