/*
 * Checks the shapes of the built-in 8 x 16 code page 437 font by rules rather than against a
 * stored copy. A glyph is 16 bytes from top to bottom, one per row, with bit 7 as the leftmost
 * pixel. Row 11 is the baseline that letters and digits stand on. The tests read glyphs through
 * cp437_glyph and share no state, so each rule can be changed alone.
 */
#include "host/cp437_font.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace host::sdl {
namespace {

bool blank(const Glyph& g) {
  for (uint8_t row : g)
    if (row) return false;
  return true;
}

TEST(Cp437Font, OnlyTheBlankCharactersAreBlankAndEveryOtherGlyphIsItsOwn) {
  std::set<Glyph> seen;
  for (int c = 0; c < 256; ++c) {
    const Glyph& g = cp437_glyph(static_cast<uint8_t>(c));
    if (c == 0x00 || c == 0x20 || c == 0xFF) {
      EXPECT_TRUE(blank(g)) << std::hex << c;
      continue;
    }
    EXPECT_FALSE(blank(g)) << "no glyph for " << std::hex << c;
    // insert reports false when an equal glyph is already in the set, which exposes a shape
    // entered under two codes.
    EXPECT_TRUE(seen.insert(g).second) << "glyph " << std::hex << c << " repeats another";
  }
}

TEST(Cp437Font, LettersStandOnTheBaselineAndOnlyDescendersGoBelow) {
  for (int c = 0x20; c < 0x7F; ++c) {
    const Glyph& g = cp437_glyph(static_cast<uint8_t>(c));
    bool descends = g[12] || g[13] || g[14];
    // These characters may go below the baseline but need not; the list only exempts them from the
    // check.
    bool may_descend = std::string("gjpqy,;_()[]{}|$Q").find(static_cast<char>(c)) != std::string::npos;
    if (!may_descend) {
      EXPECT_FALSE(descends) << static_cast<char>(c);
    }
    if (std::isalnum(c)) {
      EXPECT_NE(g[11], 0) << static_cast<char>(c) << " does not reach the baseline";
    }
  }
}

// The German letters of the fatal messages are their base letters with a mark above.
TEST(Cp437Font, UmlautsAreTheirBaseLetterWithDotsAbove) {
  struct Case {
    uint8_t code;
    char base;
  };
  for (Case c : {Case{0x84, 'a'}, Case{0x94, 'o'}, Case{0x81, 'u'}}) {
    const Glyph& g = cp437_glyph(c.code);
    const Glyph& base = cp437_glyph(static_cast<uint8_t>(c.base));
    // Lower-case bodies begin at row 5, so from there down the two glyphs must be identical. Row 4
    // stays empty as the gap, and the mark sits in row 2 or 3.
    for (int y = 5; y < 16; ++y) EXPECT_EQ(g[y], base[y]) << std::hex << int{c.code} << " row " << y;
    EXPECT_TRUE(g[2] || g[3]) << std::hex << int{c.code} << " has no mark";
    EXPECT_EQ(g[4], 0) << "the mark touches the letter";
  }
  // Capitals give up a row to make room: the mark stays clear of the letter.
  for (uint8_t code : {uint8_t{0x8E}, uint8_t{0x99}, uint8_t{0x9A}}) {
    // Unlike the small letters, these are not compared with their base letter, because the
    // shortened body differs from it.
    const Glyph& g = cp437_glyph(code);
    EXPECT_NE(g[1], 0);
    EXPECT_EQ(g[2], 0);
    EXPECT_NE(g[11], 0);
  }
}

// Box drawing: every line ends at the cell's edge in the place its neighbour's line starts,
// single lines in the middle, double lines on either side of it.
TEST(Cp437Font, BoxDrawingLinesMeetAtTheCellEdges) {
  struct Case {
    // Number of lines that reach each edge: 0 none, 1 single, 2 double. The corner 0xDA has 0, 1,
    // 0, 1: it goes down and right.
    uint8_t code;
    int up, down, left, right;
  };
  const Case cases[] = {
      {0xB3, 1, 1, 0, 0}, {0xBA, 2, 2, 0, 0}, {0xC4, 0, 0, 1, 1}, {0xCD, 0, 0, 2, 2}, {0xDA, 0, 1, 0, 1},
      {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xD9, 1, 0, 1, 0}, {0xC9, 0, 2, 0, 2}, {0xBB, 0, 2, 2, 0},
      {0xC8, 2, 0, 0, 2}, {0xBC, 2, 0, 2, 0}, {0xC5, 1, 1, 1, 1}, {0xCE, 2, 2, 2, 2}, {0xD8, 1, 1, 2, 2},
      {0xD7, 2, 2, 1, 1}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
      {0xC6, 1, 1, 0, 2}, {0xC7, 2, 2, 0, 1}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
  };
  // 0x18 is the middle columns 3 and 4; 0x66 is columns 1, 2, 5 and 6. The whole row is compared,
  // so an edge without a line must be empty.
  auto vertical_edge = [](int weight) -> uint8_t { return weight == 2 ? 0x66 : weight == 1 ? 0x18 : 0x00; };
  // The same for a side edge, with row 0 in the top bit: a single line lies in rows 7 and 8, a
  // double one in rows 5, 6, 9 and 10.
  auto horizontal_edge = [](int weight) -> uint16_t {
    return weight == 2 ? 0b0000011001100000 : weight == 1 ? 0b0000000110000000 : 0;
  };
  for (const Case& c : cases) {
    const Glyph& g = cp437_glyph(c.code);
    EXPECT_EQ(g[0], vertical_edge(c.up)) << std::hex << int{c.code} << " top edge";
    EXPECT_EQ(g[15], vertical_edge(c.down)) << std::hex << int{c.code} << " bottom edge";
    uint16_t left = 0, right = 0;
    for (int y = 0; y < 16; ++y) {
      // Collects the outermost column into one 16-bit word. Pixels in rows 7 and 8 set bits 8 and
      // 7, which gives the single line's 0b0000000110000000.
      left = static_cast<uint16_t>(left | ((g[y] >> 7) & 1) << (15 - y));
      right = static_cast<uint16_t>(right | (g[y] & 1) << (15 - y));
    }
    EXPECT_EQ(left, horizontal_edge(c.left)) << std::hex << int{c.code} << " left edge";
    EXPECT_EQ(right, horizontal_edge(c.right)) << std::hex << int{c.code} << " right edge";
  }
}

TEST(Cp437Font, ShadesAndBlocksCoverTheirShareOfTheCell) {
  auto lit = [](uint8_t code) {
    int n = 0;
    for (uint8_t row : cp437_glyph(code)) n += __builtin_popcount(row);
    return n;
  };
  // A cell has 128 pixels, so the three shades light a quarter, a half and three quarters of it.
  EXPECT_EQ(lit(0xB0), 32);
  EXPECT_EQ(lit(0xB1), 64);
  EXPECT_EQ(lit(0xB2), 96);
  EXPECT_EQ(lit(0xDB), 128);
  for (uint8_t half : {uint8_t{0xDC}, uint8_t{0xDD}, uint8_t{0xDE}, uint8_t{0xDF}}) EXPECT_EQ(lit(half), 64);
  // The count is the same for all four half blocks, so one row each tells the lower, upper and
  // left half apart.
  EXPECT_EQ(cp437_glyph(0xDC)[15], 0xFF);
  EXPECT_EQ(cp437_glyph(0xDF)[0], 0xFF);
  EXPECT_EQ(cp437_glyph(0xDD)[7], 0xF0);
}

}  // namespace
}  // namespace host::sdl
