/*
 * Turns a frame of palette indices into 4:2:0 planes with integer arithmetic. convert() calls
 * prepare() when the source size changes, which builds a tap for each output column and row and
 * sizes the buffers. Each frame then takes two passes: source rows are widened into wide_y_,
 * wide_cb_ and wide_cr_, and output rows are blended from those. The black bars need no branch in
 * the blending, because they are one extra source column and row that the bar taps point to.
 */
#include "host/video/yuv_converter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/picture_rect.h"
#include "host/sharp_scaler.h"

namespace host::video {

namespace {
// One past the highest 8-bit index, so no source pixel can select it; the tables have 257 entries
// to hold it.
constexpr int kBar = 256;  // palette entry of the black bars
}

// The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which keep cb and cr within -0.5..0.5.
// Pure red, 0xFF0000, has y = 0.2126 and cr = 0.5 and gives 250, 409 and 960.
YuvTimes4 bt709_times4(uint32_t rgb) {
  const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  return {static_cast<int>(std::lround(4 * (16 + 219 * y))),
          static_cast<int>(std::lround(4 * (128 + 224 * cb))),
          static_cast<int>(std::lround(4 * (128 + 224 * cr)))};
}

YuvConverter::YuvConverter(int width, int height) : width_(width), height_(height) {
  // Chroma is taken from 2 x 2 blocks, so an odd size would leave the last column or row without a
  // partner.
  if (width < 2 || height < 2 || width % 2 || height % 2)
    throw std::invalid_argument("the video size must be even in both directions");
}

void YuvConverter::prepare(int source_width, int source_height) {
  source_w_ = source_width;
  source_h_ = source_height;
  const Rect area = picture_rect(width_, height_);
  // Every column starts as bar, with both ends at the extra entry source_width; those inside the
  // picture area are then overwritten. The rows below work the same way.
  columns_.assign(width_, Tap{source_width, source_width, 0});
  const auto cols = SharpScaler::taps(source_width, area.w);
  for (int x = 0; x < area.w; ++x)
    columns_[area.x + x] = {cols[x].a, cols[x].b, static_cast<int>(cols[x].weight)};
  rows_.assign(height_, Tap{source_height, source_height, 0});
  const auto rows = SharpScaler::taps(source_height, area.h);
  for (int y = 0; y < area.h; ++y)
    rows_[area.y + y] = {rows[y].a, rows[y].b, static_cast<int>(rows[y].weight)};
  const size_t wide_rows = static_cast<size_t>(source_height) + 1;
  wide_y_.assign(wide_rows * width_, 0);
  wide_cb_.assign(wide_rows * (width_ / 2), 0);
  wide_cr_.assign(wide_rows * (width_ / 2), 0);
  row_y_.assign(source_width + 1, 0);
  row_cb_.assign(source_width + 1, 0);
  row_cr_.assign(source_width + 1, 0);
}

void YuvConverter::convert(const IndexedFrame& f, const YuvPlanes& out) {
  // The taps depend on the sizes alone, so they are kept from frame to frame.
  if (f.width != source_w_ || f.height != source_h_) prepare(f.width, f.height);
  // Entries from f.colours up keep values of an earlier frame, so the frame's indices must stay
  // below f.colours.
  for (int i = 0; i < f.colours; ++i) {
    const YuvTimes4 c = bt709_times4(f.rgb[i]);
    y4_[i] = static_cast<int16_t>(c.y);
    cb4_[i] = static_cast<int16_t>(c.cb);
    cr4_[i] = static_cast<int16_t>(c.cr);
  }
  y4_[kBar] = 4 * 16;
  cb4_[kBar] = cr4_[kBar] = 4 * 128;

  // Raw pointers in locals: the stores below may alias anything, so members would be reloaded
  // for every pixel.
  const Tap* const columns = columns_.data();
  const int width = width_, cw = width_ / 2, source_w = f.width;
  int16_t* const row_y = row_y_.data();
  int16_t* const row_cb = row_cb_.data();
  int16_t* const row_cr = row_cr_.data();

  // Each source row, and the bar row, widened: luma per output column, chroma per block.
  for (int r = 0; r <= f.height; ++r) {
    // After the last source row comes one pass without pixels: src is null and every column takes
    // the bar colour.
    const uint8_t* src = r < f.height ? &f.index[static_cast<size_t>(r) * f.width] : nullptr;
    int32_t* __restrict wy = &wide_y_[static_cast<size_t>(r) * width];
    int32_t* __restrict wcb = &wide_cb_[static_cast<size_t>(r) * cw];
    int32_t* __restrict wcr = &wide_cr_[static_cast<size_t>(r) * cw];
    for (int x = 0; x < source_w; ++x) {
      const int e = src ? src[x] : kBar;
      row_y[x] = y4_[e];
      row_cb[x] = cb4_[e];
      row_cr[x] = cr4_[e];
    }
    row_y[source_w] = y4_[kBar];
    row_cb[source_w] = cb4_[kBar];
    row_cr[source_w] = cr4_[kBar];
    for (int x = 0; x < width; ++x) {
      const Tap& t = columns[x];
      // The two weights add up to 256: a weight of 64 takes 192 parts of a and 64 of b.
      wy[x] = row_y[t.a] * (256 - t.weight) + row_y[t.b] * t.weight;
    }
    for (int cx = 0; cx < cw; ++cx) {
      const Tap& l = columns[2 * cx];
      const Tap& r2 = columns[2 * cx + 1];
      // Each of the block's two columns has its own tap, so a block that straddles a seam or the
      // edge of a bar still gets the right mix.
      wcb[cx] = row_cb[l.a] * (256 - l.weight) + row_cb[l.b] * l.weight + row_cb[r2.a] * (256 - r2.weight) +
          row_cb[r2.b] * r2.weight;
      wcr[cx] = row_cr[l.a] * (256 - l.weight) + row_cr[l.b] * l.weight + row_cr[r2.a] * (256 - r2.weight) +
          row_cr[r2.b] * r2.weight;
    }
  }

  // Luma: each output row from the two widened rows around it; a row like the one above is copied.
  for (int y = 0; y < height_; ++y) {
    uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(y) * out.stride[0];
    const Tap t = rows_[y];
    // The row above is already finished in the output, so it can serve as the source of the copy.
    if (y > 0 && t == rows_[y - 1]) {
      std::memcpy(dst, dst - out.stride[0], width_);
      continue;
    }
    const int32_t* a = &wide_y_[static_cast<size_t>(t.a) * width];
    const int32_t* b = &wide_y_[static_cast<size_t>(t.b) * width];
    const int wa = 256 - t.weight, wb = t.weight;
    // The sum carries a factor of 4 * 256 * 256 = 2^18, and adding 2^17 rounds to nearest: bar
    // luma, 64 * 65536 = 4194304, comes out as 16.
    for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>((a[x] * wa + b[x] * wb + (1 << 17)) >> 18);
  }

  // Chroma: the mean of each 2 x 2 block, from the widened block sums of the rows of its two
  // output rows; a pair of rows like the pair above is copied.
  for (int cy = 0; cy < height_ / 2; ++cy) {
    uint8_t* __restrict dcb = out.data[1] + static_cast<ptrdiff_t>(cy) * out.stride[1];
    uint8_t* __restrict dcr = out.data[2] + static_cast<ptrdiff_t>(cy) * out.stride[2];
    const Tap t0 = rows_[2 * cy], t1 = rows_[2 * cy + 1];
    // Both rows have to match the pair above, since the mean depends on each of them.
    if (cy > 0 && t0 == rows_[2 * cy - 2] && t1 == rows_[2 * cy - 1]) {
      std::memcpy(dcb, dcb - out.stride[1], cw);
      std::memcpy(dcr, dcr - out.stride[2], cw);
      continue;
    }
    const size_t a0 = static_cast<size_t>(t0.a) * cw, b0 = static_cast<size_t>(t0.b) * cw;
    const size_t a1 = static_cast<size_t>(t1.a) * cw, b1 = static_cast<size_t>(t1.b) * cw;
    const int wa0 = 256 - t0.weight, wb0 = t0.weight, wa1 = 256 - t1.weight, wb1 = t1.weight;
    for (int cx = 0; cx < cw; ++cx) {
      const int64_t cb = int64_t{wide_cb_[a0 + cx]} * wa0 + int64_t{wide_cb_[b0 + cx]} * wb0 +
          int64_t{wide_cb_[a1 + cx]} * wa1 + int64_t{wide_cb_[b1 + cx]} * wb1;
      const int64_t cr = int64_t{wide_cr_[a0 + cx]} * wa0 + int64_t{wide_cr_[b0 + cx]} * wb0 +
          int64_t{wide_cr_[a1 + cx]} * wa1 + int64_t{wide_cr_[b1 + cx]} * wb1;
      // Summing two columns and two rows raises the factor to 2^20. Neutral chroma, 512 * 256 * 2
      // * 256 * 2 = 134217728, comes out as 128.
      dcb[cx] = static_cast<uint8_t>((cb + (1 << 19)) >> 20);
      dcr[cx] = static_cast<uint8_t>((cr + (1 << 19)) >> 20);
    }
  }
}

}  // namespace host::video
