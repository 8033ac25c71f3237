/*
 * Writes text through the console routines and checks what lands in text video memory and where
 * the BIOS says the cursor is. The fixture finds the text segment, sets the attribute and enters
 * mode 3 before each of its tests. The last two tests build their own machines instead, one with a
 * wrapped video interrupt and one with a monochrome adapter.
 */
#include <gtest/gtest.h>

#include "gfx/console.h"
#include "pc/bios_video.h"
#include "support/fixture.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

struct ConsoleFixture : ::testing::Test {
  TempDir dir;
  // Members are built in this order: the machine's configuration needs dir, and p refers into lp,
  // so neither may move up.
  ProgramOnMachine lp{testing_support::config_for(dir)};
  zolk::Program& p = lp.p();

  void SetUp() override {
    zolk::text_segment_startup(p);
    p.console.text_attr = 7;
    zolk::set_text_mode(p, 3);
  }
  void write(const std::string& s) { zolk::console_write(p, p.far_string(s)); }
  // A cell is two bytes, character then attribute, and a row is 160 bytes: row 1, column 2 is at
  // offset 164, its attribute at 165.
  uint8_t at(int row, int col, int byte = 0) {
    return p.mem().read8(uint32_t{p.console.text_segment} * 16 +
                         static_cast<uint32_t>(row * 160 + col * 2 + byte));
  }
  std::pair<int, int> cursor() {
    pc::Regs r = p.int86(0x10, pc::Regs{.ax = 0x0300});
    return {r.dh(), r.dl()};
  }
};

TEST_F(ConsoleFixture, MessageAtTopLeftLeavesCursorAtStartOfNextRow) {
  write("x.pic: Datei fehlerhaft\n\r");
  EXPECT_EQ(at(0, 0), 'x');
  EXPECT_EQ(at(0, 0, 1), 7);
  EXPECT_EQ(cursor(), (std::pair<int, int>{1, 0}));
}

TEST_F(ConsoleFixture, LineFeedAndCarriageReturnActAlone) {
  // The line feed keeps the column, so c lands at column 2; the later carriage return goes to
  // column 0 of the same row.
  write("ab\ncd");
  EXPECT_EQ(at(1, 2), 'c');
  write("\rZ");
  EXPECT_EQ(at(1, 0), 'Z');
}

TEST_F(ConsoleFixture, EightyFirstCharacterWrapsToTheNextRow) {
  write(std::string(80, 'a') + "b");
  EXPECT_EQ(at(0, 79), 'a');
  EXPECT_EQ(at(1, 0), 'b');
  EXPECT_EQ(cursor(), (std::pair<int, int>{1, 1}));
}

TEST_F(ConsoleFixture, LineFeedOnBottomRowScrollsTheWindow) {
  write("top\n\r");
  // The cursor is on row 1 here, and 23 line feeds bring it to row 24, the bottom one, without
  // scrolling yet.
  for (int i = 0; i < 23; ++i) write("\n");
  write("last");
  EXPECT_EQ(cursor().first, 24);
  write("\n");
  EXPECT_EQ(cursor().first, 24);
  EXPECT_EQ(at(23, 0), 'l');  // moved up one row
  EXPECT_EQ(at(24, 0), ' ');
  EXPECT_EQ(at(24, 0, 1), 7);  // new bottom line in text_attr
}

TEST_F(ConsoleFixture, WriteNStopsAtCountAndRestoresTheByte) {
  pc::FarPtr buf = p.far_string("hello world");
  EXPECT_EQ(zolk::console_write_n(p, buf, 5), 5);
  EXPECT_EQ(at(0, 4), 'o');
  EXPECT_EQ(at(0, 5), ' ');
  EXPECT_EQ(p.mem().read8(buf + 5), ' ');
}

TEST_F(ConsoleFixture, BackspaceStepsBackAndOtherControlsAreCharacters) {
  write("abc\bX\a\t");
  EXPECT_EQ(at(0, 1), 'b');
  EXPECT_EQ(at(0, 2), 'X');  // over the c
  EXPECT_EQ(at(0, 3), 0x07);
  EXPECT_EQ(at(0, 4), 0x09);
  // Three letters, one step back and three more cells: 3 - 1 + 3 = 5. Bell and tab take one cell
  // each.
  EXPECT_EQ(cursor(), (std::pair<int, int>{0, 5}));
}

// The window's rows come from the BIOS's row count when the EGA/VGA information call answers
// (changes BL), else 25.
TEST(Console, WindowRowsFollowTheBiosOnlyWhenItAnswersTheInformationCall) {
  for (bool answers : {true, false}) {
    TempDir dir;
    ProgramOnMachine lp(testing_support::config_for(dir));
    pc::Machine& m = lp.machine;
    // Fetched before the vector is replaced; otherwise the wrapper would call itself without end.
    const pc::FarPtr bios = m.vector(0x10);
    m.define_routine(
        {0x0FE0, 0},
        [&m, bios, answers](pc::Regs& r) {
          // Returning with the registers untouched leaves BL at 10h, which the caller takes as no
          // answer.
          if (r.ah() == 0x12 && r.bl() == 0x10 && !answers) return;
          m.call_far(bios, r);
          // The byte holds the number of the last row, so 42 means 43 rows. It is written after
          // the real mode set so that this value stands, even in the run where it must be ignored.
          if (r.ah() == 0x00) m.memory().write8(0x484, 42);  // a 43-line screen
        },
        "bios video");
    m.set_vector(0x10, {0x0FE0, 0});
    zolk::set_text_mode(lp.p(), 3);
    EXPECT_EQ(lp.p().console.text_window.bottom, answers ? 42 : 24) << answers;
    EXPECT_EQ(lp.p().console.text_window.right, 79) << answers;
  }
}

TEST(Console, MonochromeAdapterWritesToB000) {
  TempDir dir;
  pc::MachineConfig config = testing_support::config_for(dir);
  config.monochrome = true;
  ProgramOnMachine lp(config);
  zolk::text_segment_startup(lp.p());
  EXPECT_EQ(lp.p().console.text_segment, 0xB000);
  lp.p().console.text_attr = 7;
  zolk::set_text_mode(lp.p(), 7);
  zolk::console_write(lp.p(), lp.p().far_string("M"));
  EXPECT_EQ(lp.machine.memory().read8(0xB0000), 'M');
}

}  // namespace
