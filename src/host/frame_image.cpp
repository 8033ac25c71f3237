/*
 * Turns a snapshot of the emulated screen into 32-bit pixels and tells whether two snapshots would
 * look alike. Drawing splits on the frame's text flag: text cells go through attribute colours and
 * the font, graphics pixels through a table of DAC colours. Blink phases come from the frame's own
 * retrace number, so nothing is kept between calls. The comparison shares the size and blink
 * helpers with the drawing, so the two have to change together.
 */
#include "host/frame_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/cp437_font.h"

namespace host {

namespace {

constexpr int kTextBytes = 4000;

// Retraces 0 to 7 show the cursor, 8 to 15 hide it, and 16 shows it again.
bool cursor_on(const pc::Frame& f) { return f.cursor_visible && (f.retrace / kCursorBlinkRetraces) % 2 == 0; }
bool blink_on(const pc::Frame& f) { return (f.retrace / kCharBlinkRetraces) % 2 == 0; }

// Columns and rows that fit the text memory snapshot.
void text_size(const pc::Frame& f, int& columns, int& rows) {
  // Columns are clamped first because the row limit divides by them: 80 columns allow 25 rows, 40
  // allow 50. A reported zero becomes 1, and no cell index reaches kTextBytes.
  columns = std::clamp<int>(f.columns, 1, 80);
  rows = std::clamp<int>(f.rows, 1, kTextBytes / (columns * 2));
}

struct CellColours {
  uint32_t fg, bg;
  bool underline;
};

CellColours cell_colours(const pc::Frame& f, uint8_t attr) {
  if (f.mode == 7) {  // monochrome: normal, bright, reverse video and underline
    constexpr uint32_t kBlack = 0x000000, kNormal = 0xAAAAAA, kBright = 0xFFFFFF;
    // The 0x77 mask leaves out bits 3 and 7, so 0x78 and 0xF0 are reverse video too, and 0x08 is
    // hidden despite its bright bit.
    bool reverse = (attr & 0x77) == 0x70;
    bool hidden = (attr & 0x77) == 0x00;
    uint32_t ink = (attr & 0x08) ? kBright : kNormal;
    if (hidden) return {kBlack, kBlack, false};
    if (reverse) return {kBlack, kNormal, false};
    return {ink, kBlack, (attr & 0x07) == 0x01};
  }
  // Bit 7 selects blinking, so the background has eight colours.
  return {dac_colour(f.dac, attr & 0x0F), dac_colour(f.dac, (attr >> 4) & 0x07), false};
}

void render_text(const pc::Frame& f, Image& image) {
  int columns = 0, rows = 0;
  text_size(f, columns, rows);
  image.width = columns * kGlyphWidth;
  image.height = rows * kGlyphHeight;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  const bool show_blinking = blink_on(f);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      size_t cell = static_cast<size_t>(r * columns + c) * 2;
      uint8_t ch = f.cells[cell], attr = f.cells[cell + 1];
      CellColours col = cell_colours(f, attr);
      const Glyph& g = cp437_glyph(ch);
      const bool hide_glyph = (attr & 0x80) && !show_blinking;
      const bool cursor_here = cursor_on(f) && r == f.cursor_row && c == f.cursor_col;
      for (int y = 0; y < kGlyphHeight; ++y) {
        uint8_t bits = hide_glyph ? 0 : g[y];
        // Underline and cursor are applied after the blink has blanked the bits, so both stay
        // drawn while a blinking character is hidden.
        if (col.underline && y == kGlyphHeight - 2) bits = 0xFF;
        if (cursor_here && (y == 13 || y == 14)) bits = 0xFF;
        uint32_t* out =
            &image.pixels[static_cast<size_t>(r * kGlyphHeight + y) * image.width + c * kGlyphWidth];
        for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? col.fg : col.bg;
      }
    }
  }
}

void render_graphics(const pc::Frame& f, Image& image) {
  image.width = 320;
  image.height = 200;
  image.pixels.resize(64000);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = dac_colour(f.dac, static_cast<uint8_t>(i));
  for (size_t i = 0; i < 64000; ++i) image.pixels[i] = colours[f.pixels[i]];
}

}  // namespace

uint32_t dac_colour(const pc::Palette768& dac, uint8_t index) {
  const uint8_t* c = &dac[index * 3u];
  return uint32_t{pc::dac_to_8bit(c[0])} << 16 | uint32_t{pc::dac_to_8bit(c[1])} << 8 | pc::dac_to_8bit(c[2]);
}

void render_frame(const pc::Frame& frame, Image& image) {
  if (frame.text) render_text(frame, image);
  else render_graphics(frame, image);
}

bool same_picture(const pc::Frame& a, const pc::Frame& b) {
  if (a.text != b.text || a.mode != b.mode) return false;
  if (!a.text) return pc::same_pixels_and_dac(a, b);
  if (a.dac != b.dac) return false;
  int columns = 0, rows = 0;
  text_size(a, columns, rows);
  // The size above came from a alone; testing columns and rows first means memcmp runs only when b
  // has that size too.
  return a.columns == b.columns && a.rows == b.rows &&
      std::memcmp(a.cells.data(), b.cells.data(),
                  static_cast<size_t>(columns) * static_cast<size_t>(rows) * 2) == 0 &&
      a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col && cursor_on(a) == cursor_on(b) &&
      blink_on(a) == blink_on(b);
}

std::string frame_hashes_text(const std::vector<uint64_t>& hashes) {
  std::string text;
  // Sixteen digits, the newline and the terminating NUL take 18 of these bytes.
  char line[24];
  for (uint64_t h : hashes) {
    std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(h));
    text += line;
  }
  return text;
}

}  // namespace host
