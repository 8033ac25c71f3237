/*
 * Scales frames and images to a window size as if each source pixel were first repeated a whole
 * number of times and the result then stretched linearly, so only pixel edges are blended.
 * update() compares a frame with the one before, widens the changed rows into wide_rows_ and
 * returns the output rows they reach. write_rows() or write_area() then blends those widened rows
 * vertically into the caller's buffer, so update() has to come first. scale() does both steps for
 * one image through the same buffer.
 */
#include "host/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Per channel (a * (256 - wb) + b * wb) >> 8: no channel can carry into the next, since the weights
// sum to 256.
uint32_t blend(uint32_t a, uint32_t b, uint32_t wb) {
  // Red and blue are multiplied together: their products peak at 0xFF00FF00, which still fits 32
  // bits. The top byte comes out zero. For example, channels 255 and 0 with wb 64 give 255 * 192
  // >> 8 = 191.
  const uint32_t wa = 256 - wb;
  uint32_t rb = ((a & 0xFF00FF) * wa + (b & 0xFF00FF) * wb) >> 8;
  uint32_t g = ((a & 0x00FF00) * wa + (b & 0x00FF00) * wb) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// A row blended from two; the same pixels as blend() (inputs have a zero top byte).
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t wb, uint32_t* out, int n) {
  int x = 0;
#if defined(__SSE2__)
  // Channels widened to 16 bits: a * wa + b * wb is at most 255 * 256, so 16 bits hold it.
  const __m128i wa16 = _mm_set1_epi16(static_cast<short>(256 - wb));
  const __m128i wb16 = _mm_set1_epi16(static_cast<short>(wb));
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa16),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb16));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa16),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb16));
    // The shift is logical, so sums above 32767 count as unsigned, and the results, at most 255,
    // pass the pack unclamped.
    __m128i px = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), px);
  }
#endif
  for (; x < n; ++x) out[x] = blend(a[x], b[x], wb);
}

// True when one of the 320 pixels at `row` has a colour marked in `marked`.
bool shows_any(const uint8_t* row, const std::array<uint8_t, 256>& marked) {
  // Marks are gathered eight pixels at a time, so the early exit is tested once per block rather
  // than once per pixel.
  uint8_t any = 0;
  for (int x = 0; x < 320; x += 8) {
    for (int k = 0; k < 8; ++k) any |= marked[row[x + k]];
    if (any) return true;
  }
  return false;
}

}  // namespace

// The whole-number enlargement before the linear stretch: 320 to 800 gives 2. Shrinking gives 1,
// never 0, since taps() divides by it.
int prescale_factor(int source, int destination) {
  if (source <= 0) return 1;
  return std::max(1, destination / source);
}

// For each output pixel, the two source pixels it mixes and the weight of the second out of 256.
// From 320 to 800 the factor is 2 and the enlarged width 640: output 1 falls at 0.7, between two
// copies of source 0, and stays pure; output 2 falls at 1.5, between copies of sources 0 and 1,
// and gets weight 128.
std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int destination) {
  std::vector<Tap> out(static_cast<size_t>(std::max(destination, 0)));
  if (source <= 0 || destination <= 0) return out;
  const int p = prescale_factor(source, destination);
  const int enlarged = source * p;
  for (int o = 0; o < destination; ++o) {
    // Where the output pixel's centre falls in the enlarged picture, between two of its pixels.
    double q = (o + 0.5) * enlarged / destination - 0.5;
    double base = std::floor(q);
    int i0 = std::clamp(static_cast<int>(base), 0, enlarged - 1);
    int i1 = std::clamp(static_cast<int>(base) + 1, 0, enlarged - 1);
    auto weight = static_cast<uint32_t>(std::lround((q - base) * 256));
    Tap t{i0 / p, i1 / p, weight};
    // Afterwards a nonzero weight means two different source pixels, and weight 0 means a alone.
    // Rounding can bring the weight up to 256, which is b alone.
    if (t.a == t.b || t.weight == 0) t = {t.a, t.a, 0};
    if (t.weight >= 256) t = {t.b, t.b, 0};
    out[static_cast<size_t>(o)] = t;
  }
  return out;
}

// Rebuilds only the tables whose sizes changed. A true result obliges the caller to widen every
// row again, because the contents of wide_rows_ no longer match its layout.
bool SharpScaler::resize(int src_w, int src_h, int dst_w, int dst_h) {
  if (src_w == src_w_ && src_h == src_h_ && dst_w == dst_w_ && dst_h == dst_h_) return false;
  if (src_w != src_w_ || dst_w != dst_w_) {
    columns_ = taps(src_w, dst_w);
    // Each weight is stored four times, once per channel, so that widen_row() can load the weights
    // of two pixels as one vector.
    column_weights_.resize(columns_.size() * 4);
    for (size_t x = 0; x < columns_.size(); ++x)
      std::fill_n(&column_weights_[4 * x], 4, static_cast<uint16_t>(columns_[x].weight));
    // For each source column, the half-open range of output columns that read it, starting out
    // empty. From 320 to 800, source column 1 is read by outputs 2 to 4, giving {2, 5}.
    column_outputs_.assign(static_cast<size_t>(std::max(src_w, 0)), Columns{dst_w, 0});
    for (int x = 0; x < dst_w; ++x) {
      const Tap& t = columns_[static_cast<size_t>(x)];
      for (int c : {t.a, t.weight ? t.b : t.a}) {
        Columns& o = column_outputs_[static_cast<size_t>(c)];
        o = {std::min(o.first, x), std::max(o.end, x + 1)};
      }
    }
  }
  if (src_h != src_h_ || dst_h != dst_h_) rows_ = taps(src_h, dst_h);
  src_w_ = src_w;
  src_h_ = src_h;
  dst_w_ = dst_w;
  dst_h_ = dst_h;
  wide_rows_.resize(static_cast<size_t>(src_h_) * dst_w_);
  changed_.assign(static_cast<size_t>(src_h_), 1);
  changed_columns_.assign(static_cast<size_t>(src_h_), Columns{0, dst_w_});
  return true;
}

// Fills output columns first_column up to, not including, end_column; the rest of the row keeps
// what earlier calls wrote. `colours` is indexed by source column.
void SharpScaler::widen_row(int row, const uint32_t* colours, int first_column, int end_column) {
  uint32_t* wide = &wide_rows_[static_cast<size_t>(row) * dst_w_];
  const Tap* t = columns_.data();
  int x = first_column;
#if defined(__SSE2__)
  // Four output pixels at a time, each blended with its own weight (a pure pixel has weight 0 and
  // b == a, which blends to a exactly): the same pixels as blend().
  const __m128i zero = _mm_setzero_si128();
  const __m128i w256 = _mm_set1_epi16(256);
  const uint16_t* weights = column_weights_.data();
  for (; x + 4 <= end_column; x += 4) {
    __m128i pa = _mm_set_epi32(static_cast<int>(colours[t[x + 3].a]), static_cast<int>(colours[t[x + 2].a]),
                               static_cast<int>(colours[t[x + 1].a]), static_cast<int>(colours[t[x].a]));
    __m128i pb = _mm_set_epi32(static_cast<int>(colours[t[x + 3].b]), static_cast<int>(colours[t[x + 2].b]),
                               static_cast<int>(colours[t[x + 1].b]), static_cast<int>(colours[t[x].b]));
    __m128i wb_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * x));
    __m128i wb_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * x + 8));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), _mm_sub_epi16(w256, wb_lo)),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb_lo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), _mm_sub_epi16(w256, wb_hi)),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + x),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; x < end_column; ++x)
    wide[x] = t[x].weight ? blend(colours[t[x].a], colours[t[x].b], t[x].weight) : colours[t[x].a];
}

// Turns the marks of the latest update() into rectangles. Adjoining output rows share one that
// grows to cover them all, so it may include unchanged pixels: columns 10 to 20 above 15 to 40
// become 10 to 40.
void SharpScaler::changed_areas(std::vector<Rect>& areas) const {
  areas.clear();
  int run_end = -1;
  for (int y = 0; y < dst_h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    const bool a = changed_[static_cast<size_t>(t.a)] != 0;
    const bool b = t.weight && changed_[static_cast<size_t>(t.b)];
    if (!a && !b) continue;
    int first = dst_w_, end = 0;
    for (int r : {a ? t.a : -1, b ? t.b : -1}) {
      if (r < 0) continue;
      first = std::min(first, changed_columns_[static_cast<size_t>(r)].first);
      end = std::max(end, changed_columns_[static_cast<size_t>(r)].end);
    }
    if (run_end == y) {
      Rect& last = areas.back();
      // The right edge is taken before x moves, as the width is relative to the old x.
      const int right = std::max(last.x + last.w, end);
      last.x = std::min(last.x, first);
      last.w = right - last.x;
      ++last.h;
    } else {
      areas.push_back({first, y, end - first, 1});
    }
    run_end = y + 1;
  }
}

// One range from the first to the last changed output row; unchanged rows between them are
// included.
SharpScaler::Rows SharpScaler::changed_output_rows() const {
  Rows rows{dst_h_, 0};
  for (int y = 0; y < dst_h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (changed_[static_cast<size_t>(t.a)] || (t.weight && changed_[static_cast<size_t>(t.b)])) {
      rows.first = std::min(rows.first, y);
      rows.end = y + 1;
    }
  }
  return rows.empty() ? Rows{} : rows;
}

SharpScaler::Rows SharpScaler::update(const pc::Frame& frame, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (frame.text) {
    render_frame(frame, text_image_);
    const Image& img = text_image_;
    // resize() stands first so that || cannot skip it. When `all` is true the comparison below is
    // not reached, so the last image is read only when it has the same size.
    bool all = resize(img.width, img.height, width, height) || !valid_ || !text_;
    for (int r = 0; r < src_h_; ++r) {
      const uint32_t* src = &img.pixels[static_cast<size_t>(r) * src_w_];
      bool changed = all ||
          std::memcmp(src, &last_text_image_.pixels[static_cast<size_t>(r) * src_w_],
                      static_cast<size_t>(src_w_) * 4) != 0;
      changed_[static_cast<size_t>(r)] = changed;
      changed_columns_[static_cast<size_t>(r)] = {0, dst_w_};
      if (changed) widen_row(r, src, 0, dst_w_);
    }
    // The image just drawn becomes the one to compare with next time, without a copy.
    std::swap(text_image_, last_text_image_);
    text_ = true;
  } else {
    std::array<uint32_t, 256> colours;
    for (int i = 0; i < 256; ++i)
      colours[static_cast<size_t>(i)] = dac_colour(frame.dac, static_cast<uint8_t>(i));
    // Coming from text mode, wide_rows_ holds text, so every row is widened again.
    bool all = resize(320, 200, width, height) || !valid_ || text_;
    // A row whose pixels are the same changes only when it shows a colour that changed.
    std::array<uint8_t, 256> colour_changed{};
    bool any_colour_changed = false;
    for (size_t i = 0; i < 256; ++i) {
      colour_changed[i] = colours[i] != last_colours_[i];
      any_colour_changed |= colour_changed[i] != 0;
    }
    uint32_t row_colours[320];
    for (int r = 0; r < 200; ++r) {
      const uint8_t* src = &frame.pixels[static_cast<size_t>(r) * 320];
      uint8_t* last = &last_pixels_[static_cast<size_t>(r) * 320];
      bool changed =
          all || std::memcmp(src, last, 320) != 0 || (any_colour_changed && shows_any(src, colour_changed));
      changed_[static_cast<size_t>(r)] = changed;
      // An unchanged row has the same pixel numbers as the stored one, so last_pixels_ needs no
      // update here.
      if (!changed) continue;
      // Only the output columns that show a changed pixel are widened again.
      Columns& span = changed_columns_[static_cast<size_t>(r)];
      span = {0, dst_w_};
      if (!all) {
        // Narrows in from both ends to the outermost changed pixels. The row is known to have
        // changed, so x0 may stop at 319 untested. With 320 scaled to 800, a change in column 1
        // alone widens just outputs 2 to 4.
        int x0 = 0, x1 = 319;
        while (x0 < 319 && src[x0] == last[x0] && !colour_changed[src[x0]]) ++x0;
        while (x1 > x0 && src[x1] == last[x1] && !colour_changed[src[x1]]) --x1;
        span = {column_outputs_[static_cast<size_t>(x0)].first, column_outputs_[static_cast<size_t>(x1)].end};
      }
      std::memcpy(last, src, 320);
      // The whole row is coloured, not just the span, because outputs at the span's edges also
      // blend in an unchanged neighbour.
      for (int x = 0; x < 320; ++x) row_colours[x] = colours[src[x]];
      widen_row(r, row_colours, span.first, span.end);
    }
    last_colours_ = colours;
    text_ = false;
  }
  valid_ = true;
  return changed_output_rows();
}

// `out` points at the row for rows.first, not at the top of the picture, and the pitch counts
// pixels, not bytes. Rows with weight 0 need no blending and are copied.
void SharpScaler::write_rows(Rows rows, uint32_t* out, int pitch_pixels) const {
  for (int y = rows.first; y < rows.end; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    uint32_t* dst = out + static_cast<ptrdiff_t>(y - rows.first) * pitch_pixels;
    const uint32_t* a = &wide_rows_[static_cast<size_t>(t.a) * dst_w_];
    if (!t.weight) {
      std::memcpy(dst, a, static_cast<size_t>(dst_w_) * 4);
      continue;
    }
    blend_row(a, &wide_rows_[static_cast<size_t>(t.b) * dst_w_], t.weight, dst, dst_w_);
  }
}

// Like write_rows(), but `out` points at the area's top left corner, and only the area's columns
// are written.
void SharpScaler::write_area(const Rect& area, uint32_t* out, int pitch_pixels) const {
  for (int y = area.y; y < area.y + area.h; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    uint32_t* dst = out + static_cast<ptrdiff_t>(y - area.y) * pitch_pixels;
    const uint32_t* a = &wide_rows_[static_cast<size_t>(t.a) * dst_w_ + static_cast<size_t>(area.x)];
    if (!t.weight) {
      std::memcpy(dst, a, static_cast<size_t>(area.w) * 4);
      continue;
    }
    blend_row(a, &wide_rows_[static_cast<size_t>(t.b) * dst_w_ + static_cast<size_t>(area.x)], t.weight, dst,
              area.w);
  }
}

// Leaves `out` untouched when either size is empty. The result of resize() can be ignored, since
// every row is widened anyway.
void SharpScaler::scale(const Image& image, int width, int height, uint32_t* out, int pitch_pixels) {
  if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return;
  resize(image.width, image.height, width, height);
  for (int r = 0; r < src_h_; ++r) widen_row(r, &image.pixels[static_cast<size_t>(r) * src_w_], 0, dst_w_);
  valid_ = false;  // the next frame is widened afresh
  write_rows({0, dst_h_}, out, pitch_pixels);
}

}  // namespace host
