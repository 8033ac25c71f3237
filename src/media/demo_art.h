// Drawing helpers and the bitmap font of the demo media set: the procedural art of
// `zolktool demo` is painted with these on indexed images.
#pragma once

#include <cstdint>
#include <string_view>

#include "media/indexed_image.h"

namespace media::demo {

// Pixel setters that ignore what lies outside the image.
void plot(IndexedImage& img, int x, int y, uint8_t colour);
void fill_rect(IndexedImage& img, int x, int y, int w, int h, uint8_t colour);
void fill_circle(IndexedImage& img, int cx, int cy, int r, uint8_t colour);
void draw_line(IndexedImage& img, int x0, int y0, int x1, int y1, uint8_t colour);
// A frame of `thickness` pixels around the rectangle's inside edge.
void frame_rect(IndexedImage& img, int x, int y, int w, int h, int thickness, uint8_t colour);
// Copies `src` onto `dst` at (x, y); pixels of colour `transparent` (when >= 0) are left out.
void blit(IndexedImage& dst, const IndexedImage& src, int x, int y, int transparent = -1);

// Palette entry i set to (r, g, b), 0..63 each; a ramp from entry `first` to `last` between
// two colours, both ends included.
void set_colour(DacPalette& p, int i, int r, int g, int b);
void set_ramp(DacPalette& p, int first, int last, int r0, int g0, int b0, int r1, int g1, int b1);

// Deterministic pseudo-random numbers (the art is the same every time).
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint32_t>(n)) : 0; }

 private:
  uint32_t state_;
};

// The demo's bitmap font: capitals, digits, Ä Ö Ü (bytes 8Eh, 99h, 9Ah of code page 437, or
// their lower-case forms, which are drawn as capitals), and . , : ! ? - ' & / ( ) +, each 5 x 7
// on a 6-pixel advance. Text is code page 437; lower-case letters are drawn as capitals.
inline constexpr int kFontAdvance = 6;
inline constexpr int kFontHeight = 7;
// The width in pixels of `text` at `scale` (without the last column's spacing).
int text_width(std::string_view text, int scale);
// Draws `text` with its top-left corner at (x, y), `scale` pixels per font pixel; a shadow
// one font pixel down and right when `shadow` >= 0.
void draw_text(IndexedImage& img, int x, int y, std::string_view text, int scale, uint8_t colour,
               int shadow = -1);
// The same, centred on column `cx`.
void draw_text_centred(IndexedImage& img, int cx, int y, std::string_view text, int scale, uint8_t colour,
                       int shadow = -1);

}  // namespace media::demo
