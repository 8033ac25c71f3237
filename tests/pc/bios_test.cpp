// The video BIOS (INT 10h) and the keyboard BIOS (INT 16h).
#include <gtest/gtest.h>

#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

using pc::Regs;

Regs int10(pc::Machine& m, Regs r) { return m.int86(0x10, r); }

// Writes straight to video memory, two bytes per cell with the character first, so no BIOS call is
// traced and the cursor stays put. Text past column 79 runs on into the next row.
void put_text(pc::Machine& m, uint32_t base, int row, int col, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) {
    m.memory().write8(base + (row * 80 + col + static_cast<uint32_t>(i)) * 2, static_cast<uint8_t>(s[i]));
    m.memory().write8(base + (row * 80 + col + static_cast<uint32_t>(i)) * 2 + 1, attr);
  }
}

// Reads the character bytes only and trims trailing spaces, so a cleared row gives an empty
// string. A row of zero bytes would not: it gives 80 NUL characters, which is how a snapshot
// overwritten with zeros would be noticed.
std::string row_text(const std::array<uint8_t, 4000>& cells, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(cells[(row * 80 + c) * 2]));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The addresses from 0x449 on are fields of the BIOS data area: mode, columns, last row number (24
// for 25 rows) and the CRTC port. A blank cell is 0x0720, a space with attribute 07h, and offset
// 3998 is the last of the 2000 cells.
TEST(BiosVideo, BootsInTextModeWithTheDataAreaFilled) {
  for (bool mono : {false, true}) {
    pc::MachineConfig cfg;
    cfg.monochrome = mono;
    pc::Machine m(cfg);
    const pc::Memory& mem = m.memory();
    const uint8_t mode = mono ? 7 : 3;
    EXPECT_EQ(mem.read8(0x449), mode);
    EXPECT_EQ(mem.read16(0x44A), 80);
    EXPECT_EQ(mem.read8(0x484), 24);
    EXPECT_EQ(mem.read16(0x463), mono ? 0x3B4 : 0x3D4);
    EXPECT_EQ(m.vga().mode(), mode);
    EXPECT_EQ(mem.read16(mono ? 0xB0000 : 0xB8000), 0x0720);
    EXPECT_EQ(mem.read16((mono ? 0xB0000 : 0xB8000) + 3998), 0x0720);
    Regs r = int10(m, Regs{.ax = 0x0F00});
    EXPECT_EQ(r.al(), mode);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
    // BH goes in as FFh, a value that is neither answer, so the 0 for colour or 1 for monochrome
    // must have been written by the call.
    r = int10(m, Regs{.ax = 0x1200, .bx = 0xFF10});
    EXPECT_EQ(r.bl(), 3);  // changed: a VGA answers
    EXPECT_EQ(r.bh(), mono ? 1 : 0);
    EXPECT_TRUE(m.trace().seq(pc::trace_key::kModeSets).empty());  // the boot is not a call
  }
}

// The trace keeps two views of the same calls: the mode sets without the keep-memory bit, and AX
// as the caller passed it. That is why 0x0093 appears as 0x13 in one list and unchanged in the
// other.
TEST(BiosVideo, ModeSetClearsMemoryFillsTheDataAreaAndIsTraced) {
  pc::Machine m({});
  pc::Memory& mem = m.memory();
  // Fills the whole 64 KB window, 1536 bytes more than the 320 x 200 screen, so that clearing too
  // much can be seen.
  mem.fill(0xA0000, 0x55, 65536);
  int10(m, Regs{.ax = 0x0013});
  EXPECT_EQ(m.vga().mode(), 0x13);
  EXPECT_EQ(mem.read8(0x449), 0x13);
  EXPECT_EQ(mem.read16(0x44A), 40);
  EXPECT_EQ(mem.read8(0xA0000), 0);
  EXPECT_EQ(mem.read8(0xA0000 + 63999), 0);
  EXPECT_EQ(mem.read8(0xA0000 + 64000), 0x55);  // only the 64000 bytes of the screen
  mem.fill(0xA0000, 0x55, 64000);
  int10(m, Regs{.ax = 0x0093});  // bit 7: keep video memory
  EXPECT_EQ(mem.read8(0xA0000 + 100), 0x55);
  EXPECT_EQ(mem.read8(0x449), 0x13);
  mem.write16(0xB8000 + 160, 0x1E41);
  int10(m, Regs{.ax = 0x0003});
  EXPECT_EQ(mem.read16(0xB8000 + 160), 0x0720);
  EXPECT_EQ(mem.read16(0x44A), 80);
  EXPECT_EQ(m.trace().seq(pc::trace_key::kModeSets), (std::vector<uint32_t>{0x13, 0x13, 0x03}));
  EXPECT_EQ(m.trace().seq(pc::trace_key::kBiosVideoCalls), (std::vector<uint32_t>{0x0013, 0x0093, 0x0003}));
}

TEST(BiosVideo, DefaultPaletteLoadingCanBeSwitchedOffAndOn) {
  pc::Machine m({});
  pc::Palette768 black{};
  // Loads an all-black palette before the mode set, so the DAC read afterwards tells whether the
  // mode set loaded the defaults. AL = 12h on return means that the function is supported.
  auto mode_set_with = [&](uint8_t al_31h) {
    Regs r = int10(m, Regs{.ax = static_cast<uint16_t>(0x1200 | al_31h), .bx = 0x0031});
    EXPECT_EQ(r.al(), 0x12);
    m.vga().load_dac(black);
    int10(m, Regs{.ax = 0x0013});
    return m.vga().dac();
  };
  // Off comes first and on second, on the same machine, so the second call also proves that the
  // setting can be undone. Bit 3 of the byte at 0x489 is set while default loading is off.
  EXPECT_EQ(mode_set_with(1), black);
  EXPECT_EQ(m.memory().read8(0x489) & 0x08, 0x08);
  EXPECT_EQ(mode_set_with(0), pc::vga_default_palette());
  EXPECT_EQ(m.memory().read8(0x489) & 0x08, 0);
}

TEST(BiosVideo, CursorIsSetAndReadPerPage) {
  pc::Machine m({});
  int10(m, Regs{.ax = 0x0200, .bx = 0x0000, .dx = 0x1734});
  int10(m, Regs{.ax = 0x0200, .bx = 0x0100, .dx = 0x0102});
  Regs r = int10(m, Regs{.ax = 0x0300, .bx = 0x0000});
  EXPECT_EQ(r.dh(), 0x17);
  EXPECT_EQ(r.dl(), 0x34);
  EXPECT_EQ(r.cx, 0x0607);
  EXPECT_EQ(m.memory().read16(0x450), 0x1734);
  EXPECT_EQ(int10(m, Regs{.ax = 0x0300, .bx = 0x0100}).dx, 0x0102);
  int10(m, Regs{.ax = 0x0003});
  EXPECT_EQ(int10(m, Regs{.ax = 0x0300}).dx, 0);  // a mode set homes the cursor
}

TEST(BiosVideo, ScrollMovesTheWindowUpAndFillsWithTheAttribute) {
  pc::Machine m({});
  // Every row is filled with its own letter, A for row 0, so a cell's letter tells which row it
  // came from.
  for (int row = 0; row < 25; ++row)
    put_text(m, 0xB8000, row, 0, std::string(80, static_cast<char>('A' + row)), 0x07);
  // Window rows 2..5, columns 10..19, up by one line, fill attribute 1Eh.
  int10(m, Regs{.ax = 0x0601, .bx = 0x1E00, .cx = 0x020A, .dx = 0x0513});
  auto cell = [&](int row, int col) { return m.memory().read16(0xB8000 + (row * 80 + col) * 2u); };
  // Row 2 held C and now shows D from row 3. Row 5 has nothing below it inside the window, so it
  // becomes spaces in the fill attribute.
  EXPECT_EQ(cell(2, 10), 0x0700 | 'D');
  EXPECT_EQ(cell(4, 19), 0x0700 | 'F');
  EXPECT_EQ(cell(5, 10), 0x1E20);
  EXPECT_EQ(cell(5, 19), 0x1E20);
  EXPECT_EQ(cell(2, 9), 0x0700 | 'C');  // outside the window: untouched
  EXPECT_EQ(cell(2, 20), 0x0700 | 'C');
  EXPECT_EQ(cell(6, 10), 0x0700 | 'G');
  EXPECT_EQ(cell(1, 10), 0x0700 | 'B');
  // AL = 0 clears the window; a bottom-right beyond the screen is clipped.
  int10(m, Regs{.ax = 0x0600, .bx = 0x0700, .cx = 0x0000, .dx = 0xFFFF});
  for (int row : {0, 12, 24})
    for (int col : {0, 40, 79}) EXPECT_EQ(cell(row, col), 0x0720);
  // Scrolling by more lines than the window has clears it too.
  put_text(m, 0xB8000, 3, 0, "XY", 0x07);
  // Nine lines are asked of a window of two, rows 3 and 4, columns 0 and 1. Column 2 keeps the
  // blank that the full clear left there.
  int10(m, Regs{.ax = 0x0609, .bx = 0x4F00, .cx = 0x0300, .dx = 0x0401});
  EXPECT_EQ(cell(3, 0), 0x4F20);
  EXPECT_EQ(cell(4, 1), 0x4F20);
  EXPECT_EQ(cell(3, 2), 0x0720);
}

// In text mode report_text_screen gives the live screen, in graphics mode the copy taken when text
// mode was left. last_text_cells gives that copy in either mode.
TEST(BiosVideo, TextScreenIsKeptWhenTheDisplayLeavesTextMode) {
  pc::Machine m({});
  auto& video = m.device<pc::BiosVideo>();
  put_text(m, 0xB8000, 0, 0, "intro.ani: Datei nicht gefunden", 0x07);
  // Puts the cursor at row 1, column 0, to check below that its position is reported along with
  // the cells.
  int10(m, Regs{.ax = 0x0200, .dx = 0x0100});
  EXPECT_EQ(row_text(video.report_text_screen().cells, 0), "intro.ani: Datei nicht gefunden");
  EXPECT_EQ(row_text(video.last_text_cells(), 0), "");  // nothing left text mode yet
  int10(m, Regs{.ax = 0x0013});
  // Wiping text memory only after the mode set shows that the snapshot is a copy and not a later
  // read of B8000h.
  m.memory().fill(0xB8000, 0, 4000);  // whatever happens to text memory in graphics mode
  EXPECT_EQ(row_text(video.last_text_cells(), 0), "intro.ani: Datei nicht gefunden");
  const pc::TextScreen shown = video.report_text_screen();
  EXPECT_EQ(row_text(shown.cells, 0), "intro.ani: Datei nicht gefunden");
  EXPECT_EQ(shown.cursor_row, 1);
  EXPECT_EQ(shown.cursor_col, 0);
  // Graphics to graphics keeps the snapshot; back in text mode the live screen is reported.
  int10(m, Regs{.ax = 0x0013});
  EXPECT_EQ(row_text(video.last_text_cells(), 0), "intro.ani: Datei nicht gefunden");
  int10(m, Regs{.ax = 0x0003});
  EXPECT_EQ(row_text(video.report_text_screen().cells, 0), "");
  // The live screen is blank again, but returning to text mode does not touch the snapshot.
  EXPECT_EQ(row_text(video.last_text_cells(), 0), "intro.ani: Datei nicht gefunden");
}

// In mode 7 the text lies at B0000h, so a snapshot taken from the colour address would miss it.
TEST(BiosVideo, MonochromeSnapshotComesFromB000) {
  pc::MachineConfig cfg;
  cfg.monochrome = true;
  pc::Machine m(cfg);
  put_text(m, 0xB0000, 2, 0, "mono", 0x07);
  int10(m, Regs{.ax = 0x0013});
  EXPECT_EQ(row_text(m.device<pc::BiosVideo>().last_text_cells(), 2), "mono");
}

// A monochrome adapter has no mode 3: the set gives mode 7 and clears B000h, leaving B800h be.
TEST(BiosVideo, TextModeSetOnAMonochromeAdapterIsMode7) {
  for (bool mono : {false, true}) {
    pc::MachineConfig cfg;
    cfg.monochrome = mono;
    pc::Machine m(cfg);
    pc::Memory& mem = m.memory();
    for (uint16_t asked : std::initializer_list<uint16_t>{0x00, 0x02, 0x03}) {
      // Starts each round from graphics and marks both text areas with different characters. The
      // text mode set may then clear just the area of its own adapter, and the other mark must
      // survive.
      int10(m, Regs{.ax = 0x0013});
      mem.write16(0xB0000, 0x0741);
      mem.write16(0xB8000, 0x0742);
      int10(m, Regs{.ax = asked});
      const uint16_t expected = mono ? 7 : asked;
      EXPECT_EQ(m.vga().mode(), expected) << int(asked);
      EXPECT_EQ(mem.read8(0x449), expected);
      EXPECT_EQ(mem.read16(0x463), mono ? 0x3B4 : 0x3D4);
      EXPECT_EQ(mem.read16(0xB0000), mono ? 0x0720 : 0x0741);
      EXPECT_EQ(mem.read16(0xB8000), mono ? 0x0742 : 0x0720);
      EXPECT_EQ(int10(m, Regs{.ax = 0x0F00}).al(), expected);
    }
    int10(m, Regs{.ax = 0x0013});  // graphics is left alone
    EXPECT_EQ(m.vga().mode(), 0x13);
  }
}

// ---- keyboard ----

uint16_t head(pc::Machine& m) { return m.memory().read16(0x41A); }

// The first round pushes 15 keys and takes 7; the next four push 7 and take 7. That makes 43 keys
// through 16 slots, with 8 left at the end. Consecutive key values let a lost, doubled or swapped
// key show at once.
TEST(BiosKeyboard, KeysComeOutInOrderAcrossTheRingsWrap) {
  pc::Machine m({});
  auto& kb = m.device<pc::BiosKeyboard>();
  uint16_t next_in = 0x1E00, next_out = 0x1E00;
  // Fill, drain half, refill, several times: head and tail both wrap around the 16 slots.
  for (int round = 0; round < 5; ++round) {
    while (kb.push_key(next_in)) ++next_in;
    for (int i = 0; i < 7; ++i) {
      Regs r = m.int86(0x16, Regs{.ax = 0x0000});
      ASSERT_EQ(r.ax, next_out++);
    }
  }
  // The buffer holds 15 keys: one slot stays empty so that full and empty differ.
  EXPECT_EQ(next_in - next_out, 15 - 7);
  while (kb.has_key()) ASSERT_EQ(m.int86(0x16, Regs{.ax = 0x1000}).ax, next_out++);
  EXPECT_EQ(next_out, next_in);
  // The head is an offset from segment 40h and must stay within the ring's 32 bytes, 0x1E to 0x3D.
  // Head equal to tail means empty.
  EXPECT_GE(head(m), 0x1E);
  EXPECT_LT(head(m), 0x3E);
  EXPECT_EQ(m.memory().read16(0x41A), m.memory().read16(0x41C));
}

// Functions 01h and 11h report the next key and leave it in the buffer; the zero flag set means
// there is none.
TEST(BiosKeyboard, PeekDoesNotConsume) {
  pc::Machine m({});
  auto& kb = m.device<pc::BiosKeyboard>();
  Regs r = m.int86(0x16, Regs{.ax = 0x0100});
  EXPECT_TRUE(r.zero);
  ASSERT_TRUE(kb.push_key(0x011B));  // Esc
  ASSERT_TRUE(kb.push_key(0x1C0D));  // Enter
  for (uint16_t ah : {uint16_t{0x0100}, uint16_t{0x1100}}) {
    // The flag goes in set, so the call itself must clear it for the check to pass.
    r = m.int86(0x16, Regs{.ax = ah, .zero = true});
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x011B);
  }
  EXPECT_EQ(m.int86(0x16, Regs{.ax = 0x0000}).ax, 0x011B);
  EXPECT_EQ(m.int86(0x16, Regs{.ax = 0x0100}).ax, 0x1C0D);
}

// A program that polls in a loop would otherwise hang, since virtual time does not pass by itself.
// The first of the three peeks leaves the clock alone and the other two move it, which must not
// take it beyond the second retrace.
TEST(BiosKeyboard, RepeatedPeeksMoveTimeInsteadOfSpinning) {
  pc::Machine m({});
  for (int i = 0; i < 3; ++i) m.int86(0x16, Regs{.ax = 0x0100});
  // The first poll sees the present; every further one at the same time moves to the next event.
  EXPECT_GT(m.clock().now(), 0u);
  EXPECT_LE(m.clock().now(), pc::Vga::retrace_start_tick(2));
}

// A read on an empty buffer tells the listener once, then runs the clock forward until a scheduled
// event supplies a key. It must stop exactly at that event's tick, half a second in.
TEST(BiosKeyboard, BlockingReadAdvancesVirtualTimeToAScheduledKey) {
  pc::Machine m({});
  auto& kb = m.device<pc::BiosKeyboard>();
  const uint64_t key_tick = pc::kPitHz / 2;
  m.clock().schedule(key_tick, [&kb] { kb.push_key(0x3920); });
  int empty_waits = 0;
  kb.set_empty_wait_listener([&empty_waits] { ++empty_waits; });
  Regs r = m.int86(0x16, Regs{.ax = 0x0000});
  EXPECT_EQ(r.ax, 0x3920);
  EXPECT_EQ(m.clock().now(), key_tick);
  EXPECT_EQ(empty_waits, 1);
  // A key already waiting is taken without moving time or calling the listener.
  kb.push_key(0x1C0D);
  EXPECT_EQ(m.int86(0x16, Regs{.ax = 0x0000}).ax, 0x1C0D);
  EXPECT_EQ(m.clock().now(), key_tick);
  EXPECT_EQ(empty_waits, 1);
}

// No key is scheduled when the read begins, so the listener has to run before the wait moves time.
// The key it schedules for the next retrace ends the wait, and the count of 1 shows that the clock
// went no further.
TEST(BiosKeyboard, ListenerCanFeedTheWaitingRead) {
  pc::Machine m({});
  auto& kb = m.device<pc::BiosKeyboard>();
  kb.set_empty_wait_listener([&] {
    m.clock().schedule(pc::Vga::retrace_start_tick(m.vga().retrace_count() + 1),
                       [&kb] { kb.push_key(0x1C0D); });
  });
  EXPECT_EQ(m.int86(0x16, Regs{.ax = 0x0000}).ax, 0x1C0D);
  EXPECT_EQ(m.vga().retrace_count(), 1u);
}

}  // namespace
