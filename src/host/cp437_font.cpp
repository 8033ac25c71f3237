#include "host/cp437_font.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace host {

namespace {

using Font = std::array<Glyph, 256>;

constexpr const char* kGlyphs =
#include "host/cp437_glyphs.inc"
    ;

uint8_t parse_row(const std::string& pattern) {
  if (pattern.size() != 8) throw std::logic_error("font row '" + pattern + "' is not 8 pixels");
  uint8_t bits = 0;
  for (int x = 0; x < 8; ++x)
    if (pattern[x] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> x));
  return bits;
}

void parse_drawn_glyphs(Font& font) {
  std::istringstream lines(kGlyphs);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string code_hex;
    int row = 0;
    fields >> code_hex >> row;
    Glyph& g = font[std::strtoul(code_hex.c_str(), nullptr, 16) & 0xFF];
    std::string token;
    while (fields >> token) {
      int repeat = 1;
      if (auto star = token.find('*'); star != std::string::npos) {
        repeat = std::atoi(token.c_str() + star + 1);
        token.resize(star);
      }
      uint8_t bits = parse_row(token);
      for (int i = 0; i < repeat; ++i) {
        if (row >= kGlyphHeight) throw std::logic_error("glyph " + code_hex + " is too tall");
        g[row++] = bits;
      }
    }
  }
}

// Box drawing: each character has arms up, down, left and right of weight 0 (none), 1 (single)
// or 2 (double). Single lines are columns 3-4 / rows 7-8; double lines columns 1-2 and 5-6 /
// rows 5-6 and 9-10, so single and double lines meet cleanly.
struct Arms {
  uint8_t up, down, left, right;
};
constexpr Arms kBoxArms[0xDB - 0xB3] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // B3..B8
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // B9..BE
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // BF..C4
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // C5..CA
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // CB..D0
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // D1..D6
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // D7..DA
};

struct Span {
  int lo, hi;
};
// The line of a vertical arm nearest the left edge, and of a horizontal arm nearest the top.
Span left_line(int weight) { return weight == 2 ? Span{1, 2} : Span{3, 4}; }
Span top_line(int weight) { return weight == 2 ? Span{5, 6} : Span{7, 8}; }
// How far past the centre the far line of an arm reaches (right of a vertical arm, bottom of a
// horizontal one), in this quadrant's frame.
int far_col(int weight) { return weight == 2 ? 6 : 4; }
int far_row(int weight) { return weight == 2 ? 10 : 8; }

// Draws the upper left quadrant's lines of a box character; `set` maps the quadrant's frame to
// the glyph, so the same rule draws all four quadrants by reflection.
template <class Set>
void box_quadrant(const Arms& a, Set set) {
  auto vertical = [&](Span cols, int r0, int r1) {
    for (int y = r0; y <= r1; ++y)
      for (int x = cols.lo; x <= cols.hi; ++x) set(x, y);
  };
  auto horizontal = [&](Span rows, int c0, int c1) {
    for (int y = rows.lo; y <= rows.hi; ++y)
      for (int x = c0; x <= c1; ++x) set(x, y);
  };
  if (a.up && a.left) {
    Span cols = left_line(a.up), rows = top_line(a.left);
    vertical(cols, 0, rows.hi);
    horizontal(rows, 0, cols.hi);
  } else if (a.up) {
    int end = a.down ? 15 : a.right ? far_row(a.right) : 8;
    vertical(left_line(a.up), 0, end);
  } else if (a.left) {
    int end = a.right ? 7 : a.down ? far_col(a.down) : 4;
    horizontal(top_line(a.left), 0, end);
  }
}

Glyph box_glyph(const Arms& a) {
  Glyph g{};
  auto plot = [&g](int x, int y) { g[y] = static_cast<uint8_t>(g[y] | (0x80 >> x)); };
  box_quadrant(a, [&](int x, int y) { plot(x, y); });
  box_quadrant({a.up, a.down, a.right, a.left}, [&](int x, int y) { plot(7 - x, y); });
  box_quadrant({a.down, a.up, a.left, a.right}, [&](int x, int y) { plot(x, 15 - y); });
  box_quadrant({a.down, a.up, a.right, a.left}, [&](int x, int y) { plot(7 - x, 15 - y); });
  return g;
}

void make_blocks(Font& font) {
  for (int y = 0; y < kGlyphHeight; ++y) {
    // Shades at a quarter, half and three quarters.
    uint8_t quarter = (y % 2 == 0) ? 0x88 : 0x22;
    font[0xB0][y] = quarter;
    font[0xB1][y] = (y % 2 == 0) ? 0xAA : 0x55;
    font[0xB2][y] = static_cast<uint8_t>(~quarter);
    font[0xDB][y] = 0xFF;
    font[0xDC][y] = y >= 8 ? 0xFF : 0x00;
    font[0xDD][y] = 0xF0;
    font[0xDE][y] = 0x0F;
    font[0xDF][y] = y < 8 ? 0xFF : 0x00;
  }
  for (int c = 0xB3; c <= 0xDA; ++c) font[c] = box_glyph(kBoxArms[c - 0xB3]);
}

// Accented letters: a base letter with a mark above or below. Capitals give up one of their
// rows (`drop_row`, moving the rows above it down) to make room for the mark.
struct Accented {
  uint8_t code;
  uint8_t base;  // 'i' stands for a dotless i
  int drop_row;  // 0: keep the base as it is
  int first_row;
  const char* mark;  // rows separated by '|'
};
constexpr Accented kAccented[] = {
    {0x80, 'C', 0, 12, "...##...|....##..|..###..."},
    {0x81, 'u', 0, 3, "##..##.."},
    {0x82, 'e', 0, 2, "....##..|...##..."},
    {0x83, 'a', 0, 2, "..###...|.##.##.."},
    {0x84, 'a', 0, 3, ".##.##.."},
    {0x85, 'a', 0, 2, ".##.....|..##...."},
    {0x86, 'a', 0, 1, "..###...|.##.##..|..###..."},
    {0x87, 'c', 0, 12, "...##...|....##..|..###..."},
    {0x88, 'e', 0, 2, "..###...|.##.##.."},
    {0x89, 'e', 0, 3, ".##.##.."},
    {0x8A, 'e', 0, 2, ".##.....|..##...."},
    {0x8B, 'i', 0, 3, ".##..##."},
    {0x8C, 'i', 0, 2, "..####..|.##..##."},
    {0x8D, 'i', 0, 2, ".##.....|..##...."},
    {0x8E, 'A', 2, 1, ".##.##.."},
    {0x8F, 'A', 2, 1, "..###...|..#.#..."},
    {0x90, 'E', 4, 0, "....##..|...##..."},
    {0x93, 'o', 0, 2, "..###...|.##.##.."},
    {0x94, 'o', 0, 3, ".##.##.."},
    {0x95, 'o', 0, 2, ".##.....|..##...."},
    {0x96, 'u', 0, 2, ".####...|##..##.."},
    {0x97, 'u', 0, 2, ".##.....|..##...."},
    {0x98, 'y', 0, 3, ".##.##.."},
    {0x99, 'O', 4, 1, ".##.##.."},
    {0x9A, 'U', 3, 1, ".##.##.."},
    {0xA0, 'a', 0, 2, "...##...|..##...."},
    {0xA1, 'i', 0, 2, "....##..|...##..."},
    {0xA2, 'o', 0, 2, "....##..|...##..."},
    {0xA3, 'u', 0, 2, "...##...|..##...."},
    {0xA4, 'n', 0, 2, ".###.##.|##.###.."},
    {0xA5, 'N', 3, 0, ".###.##.|##.###.."},
};

void make_accented(Font& font) {
  for (const Accented& a : kAccented) {
    Glyph g = font[a.base];
    if (a.base == 'i') g[3] = 0;  // dotless
    if (a.drop_row) {
      for (int y = a.drop_row; y > 0; --y) g[y] = g[y - 1];
      g[0] = 0;
    }
    int row = a.first_row;
    std::string mark = a.mark;
    for (size_t start = 0; start <= mark.size(); ++row) {
      size_t end = mark.find('|', start);
      if (end == std::string::npos) end = mark.size();
      g[row] = static_cast<uint8_t>(g[row] | parse_row(mark.substr(start, end - start)));
      start = end + 1;
    }
    font[a.code] = g;
  }
}

Font make_font() {
  Font font{};
  parse_drawn_glyphs(font);
  make_blocks(font);
  make_accented(font);
  return font;
}

}  // namespace

const Glyph& cp437_glyph(uint8_t c) {
  static const Font font = make_font();
  return font[c];
}

}  // namespace host
