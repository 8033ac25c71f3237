#include "host/video/yuv_converter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/picture_rect.h"

namespace host::video {

namespace {
constexpr int kBar = 256;  // palette entry of the black bars
}

YuvTimes4 bt709_times4(uint32_t rgb) {
  const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  return {static_cast<int>(std::lround(4 * (16 + 219 * y))),
          static_cast<int>(std::lround(4 * (128 + 224 * cb))),
          static_cast<int>(std::lround(4 * (128 + 224 * cr)))};
}

YuvConverter::YuvConverter(int width, int height) : width_(width), height_(height) {
  if (width < 2 || height < 2 || width % 2 || height % 2)
    throw std::invalid_argument("the video size must be even in both directions");
}

void YuvConverter::prepare(int source_width, int source_height) {
  source_w_ = source_width;
  source_h_ = source_height;
  const Rect area = picture_rect(width_, height_);
  const std::vector<int> cols = nearest_map(source_width, area.w), rows = nearest_map(source_height, area.h);
  columns_.assign(width_, source_width);
  for (int x = 0; x < area.w; ++x) columns_[area.x + x] = cols[x];
  rows_.assign(height_, -1);
  for (int y = 0; y < area.h; ++y) rows_[area.y + y] = rows[y];
  luma_row_.assign(source_width + 1, 0);
  cb_row_.assign(source_width + 1, 0);
  cr_row_.assign(source_width + 1, 0);
  for (auto& slot : sums_) {
    slot.cb.assign(width_ / 2, 0);
    slot.cr.assign(width_ / 2, 0);
  }
}

void YuvConverter::convert(const IndexedFrame& f, const YuvPlanes& out) {
  if (f.width != source_w_ || f.height != source_h_) prepare(f.width, f.height);
  for (int i = 0; i < f.colours; ++i) {
    const YuvTimes4 c = bt709_times4(f.rgb[i]);
    y_[i] = static_cast<uint8_t>((c.y + 2) / 4);
    cb4_[i] = static_cast<int16_t>(c.cb);
    cr4_[i] = static_cast<int16_t>(c.cr);
  }
  y_[kBar] = 16;
  cb4_[kBar] = cr4_[kBar] = 4 * 128;

  // Raw pointers in locals: the byte stores below may alias anything, so members would be
  // reloaded for every pixel.
  const int* const columns = columns_.data();
  const uint8_t* const ylut = y_.data();
  uint8_t* const luma = luma_row_.data();
  const int width = width_, source_w = f.width;

  // Luma: each distinct source row converted once and spread over the columns, repeats copied.
  for (int y = 0; y < height_; ++y) {
    uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(y) * out.stride[0];
    if (y > 0 && rows_[y] == rows_[y - 1]) {
      std::memcpy(dst, dst - out.stride[0], width_);
      continue;
    }
    const int r = rows_[y];
    const uint8_t* src = r < 0 ? nullptr : &f.index[static_cast<size_t>(r) * f.width];
    for (int x = 0; x < source_w; ++x) luma[x] = src ? ylut[src[x]] : ylut[kBar];
    luma[source_w] = ylut[kBar];
    for (int x = 0; x < width; ++x) dst[x] = luma[columns[x]];
  }

  // Chroma: the mean of each 2 x 2 block, from the sums of each source row's two columns per
  // block (made once per source row), each distinct pair of rows once.
  const int cw = width_ / 2;
  auto sums_of = [&](int r, RowSums& into) -> const RowSums& {
    if (into.row == r) return into;
    into.row = r;
    const uint8_t* src = r < 0 ? nullptr : &f.index[static_cast<size_t>(r) * f.width];
    for (int x = 0; x < source_w; ++x) {
      const int e = src ? src[x] : kBar;
      cb_row_[x] = cb4_[e];
      cr_row_[x] = cr4_[e];
    }
    cb_row_[f.width] = cb4_[kBar];
    cr_row_[f.width] = cr4_[kBar];
    const int16_t* cb = cb_row_.data();
    const int16_t* cr = cr_row_.data();
    int16_t* sum_cb = into.cb.data();
    int16_t* sum_cr = into.cr.data();
    for (int cx = 0; cx < cw; ++cx) {
      const int a = columns[2 * cx], b = columns[2 * cx + 1];
      sum_cb[cx] = static_cast<int16_t>(cb[a] + cb[b]);
      sum_cr[cx] = static_cast<int16_t>(cr[a] + cr[b]);
    }
    return into;
  };
  for (auto& slot : sums_) slot.row = kNoRow;
  for (int cy = 0; cy < height_ / 2; ++cy) {
    uint8_t* __restrict dcb = out.data[1] + static_cast<ptrdiff_t>(cy) * out.stride[1];
    uint8_t* __restrict dcr = out.data[2] + static_cast<ptrdiff_t>(cy) * out.stride[2];
    const int r0 = rows_[2 * cy], r1 = rows_[2 * cy + 1];
    if (cy > 0 && r0 == rows_[2 * cy - 2] && r1 == rows_[2 * cy - 1]) {
      std::memcpy(dcb, dcb - out.stride[1], cw);
      std::memcpy(dcr, dcr - out.stride[2], cw);
      continue;
    }
    // Rows alternate between two slots; a pair that would share one (scaling down) uses the third.
    const RowSums& top = sums_of(r0, sums_[r0 & 1]);
    const RowSums& bottom = r1 == r0 ? top : sums_of(r1, (r1 & 1) == (r0 & 1) ? sums_[2] : sums_[r1 & 1]);
    const int16_t* __restrict tcb = top.cb.data();
    const int16_t* __restrict tcr = top.cr.data();
    const int16_t* __restrict bcb = bottom.cb.data();
    const int16_t* __restrict bcr = bottom.cr.data();
    for (int cx = 0; cx < cw; ++cx) {
      dcb[cx] = static_cast<uint8_t>((tcb[cx] + bcb[cx] + 8) >> 4);
      dcr[cx] = static_cast<uint8_t>((tcr[cx] + bcr[cx] + 8) >> 4);
    }
  }
}

}  // namespace host::video
