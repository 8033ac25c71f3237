/*
 * Draws study aids straight into a frame: an overlay with lines of state and a 16 x 16 block of
 * palette swatches, and a scene bar at the bottom. draw_study_view picks the graphics or the
 * text-mode drawing by the frame's kind; both take their lines from overlay_lines. In graphics,
 * choose_pens first finds palette entries to draw with, then fill and text write pixels. bar_click
 * goes the other way, from a point on the bar to a retrace.
 */
#include "host/sdl/study_view.h"

#include <algorithm>
#include <cmath>

#include "host/cp437_font.h"

namespace host::sdl {

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kLineHeight = 8;  // the 8 x 16 font at half height
constexpr int kOverlayRows = 4 * kLineHeight + 2;
constexpr int kSwatch = 4;  // a swatch's pitch: 3 pixels of colour and a gap
constexpr int kSwatchesLeft = kWidth - 16 * kSwatch - 1;
constexpr int kSwatchesBottom = 16 * kSwatch + 2;

struct Pens {
  uint8_t back, text, mark;
};

// Red, green and blue weigh 3 : 6 : 1. The sum is not scaled back, so it serves only to compare
// entries: 63, 63, 63 gives 630.
int luminance(const pc::Palette768& dac, int i) {
  return dac[i * 3] * 3 + dac[i * 3 + 1] * 6 + dac[i * 3 + 2];
}

// Pixels in these areas do not count as used in choose_pens. With the overlay, rows 0 to 33 count
// over the full width, and the swatch block from column 255 on goes down to row 65.
bool in_drawn_area(int x, int y, bool overlay, bool bar) {
  if (overlay && (y < kOverlayRows || (x >= kSwatchesLeft && y < kSwatchesBottom))) return true;
  return bar && y >= kBarTop - kLineHeight - 1;
}

// Three entries the picture does not use outside the drawn areas, set to the overlay's colours;
// without them, the darkest and brightest entries it has.
Pens choose_pens(pc::Frame& frame, bool overlay, bool bar) {
  std::array<bool, 256> used{};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!in_drawn_area(x, y, overlay, bar)) used[frame.pixels[y * kWidth + x]] = true;
  std::vector<uint8_t> free;
  // The search runs down from 255 and stops at three: a picture that uses entries 0 to 200 gives
  // 255, 254 and 253 as back, text and mark.
  for (int i = 255; i >= 0 && free.size() < 3; --i)
    if (!used[i]) free.push_back(static_cast<uint8_t>(i));
  if (free.size() == 3) {
    const uint8_t colours[3][3] = {{4, 4, 6}, {63, 63, 63}, {63, 48, 0}};
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) frame.dac[free[k] * 3 + c] = colours[k][c];
    return {free[0], free[1], free[2]};
  }
  int dark = 0, bright = 0;
  for (int i = 1; i < 256; ++i) {
    // The strict comparisons keep the lowest entry among equals. The palette is left unchanged
    // here, and text and mark share the brightest entry.
    if (luminance(frame.dac, i) < luminance(frame.dac, dark)) dark = i;
    if (luminance(frame.dac, i) > luminance(frame.dac, bright)) bright = i;
  }
  return {static_cast<uint8_t>(dark), static_cast<uint8_t>(bright), static_cast<uint8_t>(bright)};
}

// The rectangle is clipped to the picture, so callers may start outside it, as the bar's position
// marker does at x = -1 for retrace 0.
void fill(pc::Frame& f, int x0, int y0, int w, int h, uint8_t pen) {
  for (int y = std::max(y0, 0); y < std::min(y0 + h, kHeight); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, kWidth); ++x) f.pixels[y * kWidth + x] = pen;
}

// Text in the font at half height (each pair of glyph rows merged); returns the x after it.
int text(pc::Frame& f, int x, int y, const std::string& s, uint8_t pen) {
  // Only the right and bottom edges are checked below, so x and y must not be negative. Going
  // through unsigned char keeps codes above 127 from becoming negative glyph numbers.
  for (unsigned char c : s) {
    const Glyph& g = cp437_glyph(c);
    for (int row = 0; row < kLineHeight; ++row) {
      const uint8_t bits = g[row * 2] | g[row * 2 + 1];
      for (int col = 0; col < kGlyphWidth; ++col)
        if (bits & (0x80 >> col) && x + col < kWidth && y + row < kHeight)
          f.pixels[(y + row) * kWidth + x + col] = pen;
    }
    x += kGlyphWidth;
  }
  return x;
}

// kOverlayRows has room for exactly these four lines, so another line needs that constant raised
// as well.
std::vector<std::string> overlay_lines(const StudyInfo& info) {
  std::vector<std::string> lines;
  lines.push_back("retrace " + std::to_string(info.retrace) + "  " + seconds_text(info.retrace) + " s");
  lines.push_back(info.scene.empty() ? std::string("(before the first scene)") : info.scene);
  // music_on has three states: an empty optional shows as "music ?".
  lines.push_back(!info.music_on ? std::string("music ?") : *info.music_on ? "music on" : "music off");
  std::string pointer = "pointer " + std::to_string(info.pointer_x) + "," + std::to_string(info.pointer_y);
  if (!info.hot_spot.empty()) pointer += " " + info.hot_spot;
  lines.push_back(pointer);
  return lines;
}

int bar_x(const SceneBar& bar, uint64_t retrace) {
  // A length of 0 counts as 1, which avoids dividing by zero. Retraces past the end stay at the
  // last column: of 1000 retraces, 500 lands at x = 159, and 1000 or more at 319.
  const uint64_t span = std::max<uint64_t>(bar.retraces, 1);
  return static_cast<int>(std::min<uint64_t>(retrace, span) * (kWidth - 1) / span);
}

void draw_graphics(pc::Frame& f, const StudyInfo& info, bool overlay, const SceneBar* bar) {
  // The pens must be chosen before anything is drawn, as choose_pens looks at the picture's own
  // pixels.
  const Pens pen = choose_pens(f, overlay, bar != nullptr);
  if (overlay) {
    const std::vector<std::string> lines = overlay_lines(info);
    size_t longest = 0;
    for (const auto& l : lines) longest = std::max(longest, l.size());
    fill(f, 0, 0, static_cast<int>(longest) * kGlyphWidth + 4, kOverlayRows, pen.back);
    for (size_t i = 0; i < lines.size(); ++i)
      text(f, 2, 1 + static_cast<int>(i) * kLineHeight, lines[i], pen.text);
    fill(f, kSwatchesLeft - 1, 0, kWidth - kSwatchesLeft + 1, kSwatchesBottom, pen.back);
    for (int i = 0; i < 256; ++i) {
      const int x = kSwatchesLeft + 1 + (i % 16) * kSwatch, y = 1 + (i / 16) * kSwatch;
      // The mark is a 5 x 5 square, and the 3 x 3 swatch drawn over it leaves a border one pixel
      // wide, so this order matters.
      if (info.cycling[i]) fill(f, x - 1, y - 1, kSwatch + 1, kSwatch + 1, pen.mark);
      fill(f, x, y, kSwatch - 1, kSwatch - 1, static_cast<uint8_t>(i));
    }
  }
  if (bar) {
    const int label_y = kBarTop - kLineHeight - 1;
    fill(f, 0, label_y, kWidth, kHeight - label_y, pen.back);
    text(f, 2, label_y, info.scene, pen.text);
    const std::string when = seconds_text(info.retrace) + " s";
    text(f, kWidth - 2 - static_cast<int>(when.size()) * kGlyphWidth, label_y, when, pen.text);
    fill(f, 0, kBarTop + 6, kWidth, 2, pen.text);
    for (const Scene& s : bar->scenes)
      fill(f, bar_x(*bar, s.retrace), kBarTop + 1, 1, kHeight - kBarTop - 1, pen.text);
    // Drawn last, so the current position stays visible over the scene ticks.
    fill(f, bar_x(*bar, info.retrace) - 1, kBarTop, 3, kHeight - kBarTop, pen.mark);
  }
}

void put_text(pc::Frame& f, int row, const std::string& s) {
  const int columns = f.columns ? f.columns : 80;
  // Each cell is a character byte and an attribute byte. The loop goes over the whole row, so
  // longer text is cut off and shorter text is padded with spaces.
  for (int c = 0; c < columns && row < f.rows; ++c) {
    const size_t cell = (static_cast<size_t>(row) * columns + c) * 2;
    if (cell + 1 >= f.cells.size()) return;
    f.cells[cell] = c < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[c]) : ' ';
    f.cells[cell + 1] = 0x1F;  // bright white on blue
  }
}

void draw_text_mode(pc::Frame& f, const StudyInfo& info, bool overlay, const SceneBar* bar) {
  if (overlay) {
    const std::vector<std::string> lines = overlay_lines(info);
    std::string all;
    for (const auto& l : lines) all += (all.empty() ? "" : " | ") + l;
    put_text(f, 0, all);
  }
  if (bar) {
    const int columns = f.columns ? f.columns : 80;
    std::string line(static_cast<size_t>(columns), '-');
    const uint64_t span = std::max<uint64_t>(bar->retraces, 1);
    for (const Scene& s : bar->scenes) line[std::min<uint64_t>(s.retrace, span) * (columns - 1) / span] = '|';
    // Written after the scene marks, so '#' wins where both fall in one column.
    line[std::min<uint64_t>(info.retrace, span) * (columns - 1) / span] = '#';
    put_text(f, f.rows - 1, line);
  }
}

}  // namespace

void draw_study_view(pc::Frame& frame, const StudyInfo& info, bool overlay, const SceneBar* bar) {
  if (!overlay && !bar) return;
  if (frame.text) draw_text_mode(frame, info, overlay, bar);
  else draw_graphics(frame, info, overlay, bar);
}

std::optional<uint64_t> bar_click(const SceneBar& bar, double x, double y) {
  if (y < kBarTop || y >= kHeight || x < 0 || x >= kWidth) return std::nullopt;
  const uint64_t span = std::max<uint64_t>(bar.retraces, 1);
  // The inverse of bar_x, rounded to the nearest retrace: of 1000, x = 159 gives 498. The clamp
  // turns a click at x = 0 into retrace 1 and keeps fractions past 319 at the end.
  const auto r = static_cast<uint64_t>(std::llround(x / (kWidth - 1) * static_cast<double>(span)));
  return std::clamp<uint64_t>(r, 1, span);
}

}  // namespace host::sdl
