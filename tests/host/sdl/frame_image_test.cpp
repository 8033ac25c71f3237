/*
 * Checks that render_frame turns an emulated screen into the expected RGB pixels, and that
 * same_picture tells frames apart when a redraw is needed. Each test fills a pc::Frame by hand,
 * and the rendering tests compare chosen image pixels with colours taken from that frame's DAC.
 * Text tests start from a blank grey-on-black screen and change only the cells, cursor or retrace
 * count they are about.
 */
#include "host/frame_image.h"

#include <gtest/gtest.h>

#include "host/cp437_font.h"

namespace host::sdl {
namespace {

pc::Frame text_frame() {
  pc::Frame f;
  f.text = true;
  f.mode = 3;
  f.dac = pc::vga_default_palette();
  for (size_t i = 0; i < f.cells.size(); i += 2) {
    f.cells[i] = ' ';
    f.cells[i + 1] = 0x07;
  }
  f.cursor_visible = false;
  return f;
}

// Holds for 80-column frames only: row 2, column 5 is cell 165, so bytes 330 and 331.
void put(pc::Frame& f, int row, int col, uint8_t ch, uint8_t attr) {
  f.cells[(row * 80 + col) * 2] = ch;
  f.cells[(row * 80 + col) * 2 + 1] = attr;
}

TEST(FrameImage, GraphicsPixelsShowTheirDacEntryAtEightBitsForEveryDacValue) {
  pc::Frame f;
  f.text = false;
  f.mode = 0x13;
  for (int v = 0; v < 64; ++v) {  // entry v: red v, green 63 - v, blue v / 2
    f.dac[v * 3] = static_cast<uint8_t>(v);
    f.dac[v * 3 + 1] = static_cast<uint8_t>(63 - v);
    f.dac[v * 3 + 2] = static_cast<uint8_t>(v / 2);
  }
  for (int i = 0; i < 64000; ++i) f.pixels[i] = static_cast<uint8_t>(i % 64);
  Image image;
  render_frame(f, image);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  for (int v = 0; v < 64; ++v) {
    // Widens six bits to eight by repeating the top two at the bottom: 63 becomes 252 | 3 = 255,
    // where a plain shift would stop at 252.
    auto expand = [](int x) { return static_cast<uint32_t>((x << 2) | (x >> 4)); };
    uint32_t want = expand(v) << 16 | expand(63 - v) << 8 | expand(v / 2);
    EXPECT_EQ(image.at(v, 0), want) << v;
    EXPECT_EQ(image.at(319 - 63 + v, 199), image.at(v, 0)) << v;  // 64000 = 1000 x 64
  }
  EXPECT_EQ(image.at(63, 0) >> 16, 0xFFu);
}

TEST(FrameImage, TextCellsAreGlyphsInTheirAttributeColours) {
  pc::Frame f = text_frame();
  put(f, 2, 5, 'A', 0x1E);  // yellow on blue
  Image image;
  render_frame(f, image);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  const uint32_t yellow = dac_colour(f.dac, 14), blue = dac_colour(f.dac, 1);
  const Glyph& g = cp437_glyph('A');
  // Bit 7 of a glyph row is its leftmost pixel. Attribute 0x1E splits into background 1 and
  // foreground 14.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image.at(5 * 8 + x, 2 * 16 + y), (g[y] & (0x80 >> x)) ? yellow : blue) << x << "," << y;
  // The neighbouring cell is a grey-on-black blank.
  EXPECT_EQ(image.at(6 * 8, 2 * 16 + 8), dac_colour(f.dac, 0));
}

TEST(FrameImage, BlinkingCharactersAndTheCursorFollowTheRetraceCount) {
  pc::Frame f = text_frame();
  put(f, 0, 0, 0xDB, 0x8F);  // a blinking full block, white on black
  f.cursor_visible = true;
  f.cursor_row = 3;
  f.cursor_col = 7;
  const uint32_t white = dac_colour(f.dac, 15), grey = dac_colour(f.dac, 7), black = 0;
  struct Case {
    uint64_t retrace;
    bool block_shown, cursor_shown;
  };
  // The cursor turns every 8 retraces and blinking characters every 16. At 31 both are hidden,
  // since 31 / 8 = 3 and 31 / 16 = 1 are odd.
  for (Case c : {Case{0, true, true}, Case{8, true, false}, Case{16, false, true}, Case{31, false, false}}) {
    f.retrace = c.retrace;
    Image image;
    render_frame(f, image);
    EXPECT_EQ(image.at(3, 8), c.block_shown ? white : black) << c.retrace;
    for (int y : {13, 14})
      EXPECT_EQ(image.at(7 * 8 + 2, 3 * 16 + y), c.cursor_shown ? grey : black) << c.retrace;
    EXPECT_EQ(image.at(7 * 8 + 2, 3 * 16 + 12), black);
  }
}

TEST(FrameImage, FortyColumnTextIsHalfAsWide) {
  pc::Frame f = text_frame();
  f.columns = 40;
  f.mode = 1;
  // Byte 158, which put() would reach as row 0, column 79. The attribute after it is still 0x07
  // from text_frame, hence entry 7 below.
  f.cells[(1 * 40 + 39) * 2] = 0xDB;  // row 1, last column, in 40-column layout
  Image image;
  render_frame(f, image);
  ASSERT_EQ(image.width, 320);
  EXPECT_EQ(image.at(39 * 8 + 3, 16 + 8), dac_colour(f.dac, 7));
}

TEST(FrameImage, SamePictureSeesEveryVisibleChangeAndNothingElse) {
  pc::Frame a;
  a.text = false;
  a.mode = 0x13;
  a.dac = pc::vga_default_palette();
  a.pixels[100] = 5;
  pc::Frame b = a;
  b.retrace = 12345;  // time alone changes nothing in graphics
  b.cells[10] = 'x';  // nor does text memory
  EXPECT_TRUE(same_picture(a, b));
  // Both ends of the pixels and both sides of an 8-byte boundary, so a comparison that drops a
  // byte at an edge is caught.
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{63999}}) {
    b = a;
    b.pixels[at] ^= 1;
    EXPECT_FALSE(same_picture(a, b)) << "pixel byte " << at;
  }
  for (size_t at : {size_t{0}, size_t{767}}) {
    b = a;
    b.dac[at] ^= 1;
    EXPECT_FALSE(same_picture(a, b)) << "DAC byte " << at;
  }

  pc::Frame t = text_frame(), u = t;
  u.retrace = 3;  // same blink phases
  EXPECT_TRUE(same_picture(t, u));
  u.retrace = 16;  // the characters' blink phase turned
  EXPECT_FALSE(same_picture(t, u));
  u = t;
  // The attribute of the bottom right cell: its character stays a space, but the background turns
  // grey.
  u.cells[3999] = 0x70;
  EXPECT_FALSE(same_picture(t, u));
  u = t;
  u.cursor_col = 1;  // the cursor is hidden, but it moved: drawn again to be safe
  EXPECT_FALSE(same_picture(t, u));
  u = t;
  u.text = false;
  u.mode = 0x13;
  EXPECT_FALSE(same_picture(t, u));
}

}  // namespace
}  // namespace host::sdl
