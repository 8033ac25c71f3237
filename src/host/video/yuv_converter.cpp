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
  return {static_cast<int>(std::lround(4 * (16 + 219 * y))), static_cast<int>(std::lround(4 * (128 + 224 * cb))),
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
  row_.assign(source_width + 1, kBar);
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

  // One source row (or the bar row) into row_ as palette entries.
  auto load_row = [&](int source_row) {
    if (source_row < 0) {
      std::fill(row_.begin(), row_.end(), kBar);
      return;
    }
    const uint8_t* src = &f.index[static_cast<size_t>(source_row) * f.width];
    for (int x = 0; x < f.width; ++x) row_[x] = src[x];
    row_[f.width] = kBar;
  };

  // Luma: each distinct source row once, repeats copied.
  for (int y = 0; y < height_; ++y) {
    uint8_t* dst = out.data[0] + static_cast<ptrdiff_t>(y) * out.stride[0];
    if (y > 0 && rows_[y] == rows_[y - 1]) {
      std::memcpy(dst, dst - out.stride[0], width_);
      continue;
    }
    load_row(rows_[y]);
    for (int x = 0; x < width_; ++x) dst[x] = y_[row_[columns_[x]]];
  }

  // Chroma: the mean of each 2 x 2 block, each distinct pair of source rows once.
  const std::vector<uint16_t>& top = row_;
  std::vector<uint16_t>& bottom = below_;
  const int cw = width_ / 2;
  for (int cy = 0; cy < height_ / 2; ++cy) {
    uint8_t* dcb = out.data[1] + static_cast<ptrdiff_t>(cy) * out.stride[1];
    uint8_t* dcr = out.data[2] + static_cast<ptrdiff_t>(cy) * out.stride[2];
    const int r0 = rows_[2 * cy], r1 = rows_[2 * cy + 1];
    if (cy > 0 && r0 == rows_[2 * cy - 2] && r1 == rows_[2 * cy - 1]) {
      std::memcpy(dcb, dcb - out.stride[1], cw);
      std::memcpy(dcr, dcr - out.stride[2], cw);
      continue;
    }
    load_row(r1);
    bottom.assign(row_.begin(), row_.end());
    load_row(r0);
    for (int cx = 0; cx < cw; ++cx) {
      const int a = columns_[2 * cx], b = columns_[2 * cx + 1];
      const int p = top[a], q = top[b], s = bottom[a], t = bottom[b];
      dcb[cx] = static_cast<uint8_t>((cb4_[p] + cb4_[q] + cb4_[s] + cb4_[t] + 8) / 16);
      dcr[cx] = static_cast<uint8_t>((cr4_[p] + cr4_[q] + cr4_[s] + cr4_[t] + 8) / 16);
    }
  }
}

}  // namespace host::video
