/*
 * Checks that an 80 by 25 text screen, stored as character and attribute byte pairs, turns into
 * UTF-8 lines.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "host/sdl/window_run.h"

namespace host::sdl {
namespace {

TEST(TextScreenLines, TheMessageLinesAsUtf8WithoutTrailingBlanks) {
  std::array<uint8_t, 4000> cells{};
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  auto put = [&cells](int row, const char* text) {
    for (size_t i = 0; i < std::strlen(text); ++i) cells[(row * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
  };
  put(0, "Zuwenig Speicher");
  // Byte 0x94 is ö in code page 437, and becomes C3 B6.
  put(1, "Ben\x94tigter Speicher: 64000 Bytes");
  // The literal is split because a hex escape would take in the following c. Row 2 stays empty and
  // must survive as a line between others.
  put(3,
      "  einger\x81"
      "ckt");
  cells[(4 * 80 + 79) * 2] = 0;  // a NUL cell shows as a blank
  EXPECT_EQ(text_screen_lines(cells.data()),
            (std::vector<std::string>{"Zuwenig Speicher", "Ben\xC3\xB6tigter Speicher: 64000 Bytes", "",
                                      "  einger\xC3\xBC"
                                      "ckt"}));
}

TEST(TextScreenLines, ABlankScreenHasNoLines) {
  std::array<uint8_t, 4000> cells{};
  EXPECT_TRUE(text_screen_lines(cells.data()).empty());
}

}  // namespace
}  // namespace host::sdl
