/*
 * Paints shapes and text into indexed images and fills palette entries. Writes to an image end in
 * plot or fill_rect, which clip to its edges, so the other drawing functions can be given
 * positions partly or wholly outside it. Text goes from draw_text_centred to draw_text to
 * draw_glyphs, which looks up each byte in the font table and paints its set pixels as squares.
 * Nothing is kept between calls; later drawing simply covers earlier drawing.
 */
#include "media/demo_art.h"

#include <algorithm>
#include <cstdlib>

namespace media::demo {

namespace {

// Five columns per glyph, one string per row; '#' is set.
struct Glyph5x7 {
  char c;
  const char* rows[7];
};
// Searched by character, so the order of entries is free. Letters are stored as capitals only, and
// the umlauts under their code page 437 bytes.
constexpr Glyph5x7 kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'\x8E', {"#...#", ".###.", "#...#", "#...#", "#####", "#...#", "#...#"}},  // Ä
    {'\x99', {"#...#", ".###.", "#...#", "#...#", "#...#", "#...#", ".###."}},  // Ö
    {'\x9A', {"#...#", ".....", "#...#", "#...#", "#...#", "#...#", ".###."}},  // Ü
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
};

// Folds lower case to the stored capitals, then searches the table from the start. The pointer
// refers to the constant table and needs no freeing.
const Glyph5x7* glyph(char c) {
  // The unsigned copy makes the comparisons with 84h, 94h and 81h work where char is signed.
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
  if (u == 0x84) c = '\x8E';  // ä, ö, ü as capitals
  if (u == 0x94) c = '\x99';
  if (u == 0x81) c = '\x9A';
  for (const auto& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a blank (space, or a character the font lacks)
}

// The position advances even when no glyph is found, which is how a space gets its width. At scale
// 2 each character takes 12 pixels: ten for its columns and two for the gap.
void draw_glyphs(IndexedImage& img, int x, int y, std::string_view text, int scale, uint8_t colour) {
  for (char c : text) {
    if (const Glyph5x7* g = glyph(c)) {
      for (int row = 0; row < kFontHeight; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row][col] == '#')
            fill_rect(img, x + col * scale, y + row * scale, scale, scale, colour);
    }
    x += kFontAdvance * scale;
  }
}

}  // namespace

void plot(IndexedImage& img, int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(x, y) = colour;
}

// Clips the rectangle once, before the loops, so the pixels need no test of their own. With x = -3
// and w = 10, columns 0 to 6 are filled; a width or height of zero or less fills nothing.
void fill_rect(IndexedImage& img, int x, int y, int w, int h, uint8_t colour) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, static_cast<int>(img.width)), y1 = std::min(y + h, static_cast<int>(img.height));
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) img.at(xx, yy) = colour;
}

// Adding r to the squared radius rounds the outline out a little. For r = 2 the limit is 6, so the
// offset (2, 1) with sum 5 is inside, where a limit of 4 would leave it out. A radius of 0 still
// sets the centre pixel.
void fill_circle(IndexedImage& img, int cx, int cy, int r, uint8_t colour) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (dx * dx + dy * dy <= r * r + r) plot(img, cx + dx, cy + dy, colour);
}

// Bresenham's line in integers for all directions, with dy held negative. From (0, 0) to (4, 2)
// the error starts at 2 and the pixels are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
void draw_line(IndexedImage& img, int x0, int y0, int x1, int y1, uint8_t colour) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    plot(img, x0, y0, colour);
    // Tested after plotting, so both ends are drawn and a line of no length gives one pixel.
    if (x0 == x1 && y0 == y1) break;
    // Taken once before either step, so that both tests judge the same error; when both pass, the
    // step is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// The bars overlap at the corners, which does no harm as they share one colour.
void frame_rect(IndexedImage& img, int x, int y, int w, int h, int thickness, uint8_t colour) {
  fill_rect(img, x, y, w, thickness, colour);
  fill_rect(img, x, y + h - thickness, w, thickness, colour);
  fill_rect(img, x, y, thickness, h, colour);
  fill_rect(img, x + w - thickness, y, thickness, h, colour);
}

void blit(IndexedImage& dst, const IndexedImage& src, int x, int y, int transparent) {
  for (int yy = 0; yy < src.height; ++yy)
    for (int xx = 0; xx < src.width; ++xx) {
      uint8_t c = src.at(xx, yy);
      // Compared as int, so a negative value matches no pixel and copies everything, colour 0
      // included.
      if (transparent < 0 || c != transparent) plot(dst, x + xx, y + yy, c);
    }
}

// An entry takes three consecutive elements, so entry 32 fills 96 to 98. Components are clamped to
// 0..63, but the index is not checked.
void set_colour(DacPalette& p, int i, int r, int g, int b) {
  p[i * 3] = static_cast<uint8_t>(std::clamp(r, 0, 63));
  p[i * 3 + 1] = static_cast<uint8_t>(std::clamp(g, 0, 63));
  p[i * 3 + 2] = static_cast<uint8_t>(std::clamp(b, 0, 63));
}

void set_ramp(DacPalette& p, int first, int last, int r0, int g0, int b0, int r1, int g1, int b1) {
  // At least 1, so a ramp of a single entry does not divide by zero and gets the first colour.
  int n = std::max(last - first, 1);
  for (int i = first; i <= last; ++i) {
    int t = i - first;
    // Multiplies before dividing to keep the fraction until the end. Red from 2 to 14 over entries
    // 1 to 8 gives entry 4 the value 2 + 12 * 3 / 7 = 7.
    set_colour(p, i, r0 + (r1 - r0) * t / n, g0 + (g1 - g0) * t / n, b0 + (b1 - b0) * t / n);
  }
}

// Takes off the gap after the last character: ZOLK at scale 8 is 4 * 6 * 8 - 8 = 184 pixels.
// Characters without a glyph count in full.
int text_width(std::string_view text, int scale) {
  if (text.empty()) return 0;
  return static_cast<int>(text.size()) * kFontAdvance * scale - scale;
}

void draw_text(IndexedImage& img, int x, int y, std::string_view text, int scale, uint8_t colour,
               int shadow) {
  // The shadow goes first so that the text covers it where they overlap.
  if (shadow >= 0) draw_glyphs(img, x + scale, y + scale, text, scale, static_cast<uint8_t>(shadow));
  draw_glyphs(img, x, y, text, scale, colour);
}

// The shadow is not counted in the width, so it does not shift the text. ZOLK at scale 8 around
// column 160 starts at 160 - 92 = 68.
void draw_text_centred(IndexedImage& img, int cx, int y, std::string_view text, int scale, uint8_t colour,
                       int shadow) {
  draw_text(img, cx - text_width(text, scale) / 2, y, text, scale, colour, shadow);
}

}  // namespace media::demo
