// An IndexedFrame to 4:2:0 Y'CbCr planes (BT.709, limited range) at any output size: the
// picture fills the 4:3 area of host/picture_rect.h with nearest-neighbour scaling, black bars
// around it. The colours go through the palette straight into the planes: each palette entry
// is converted once per frame, each source row once per plane, and an output row that repeats
// the one above (as most do when scaling up) is copied.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/video/indexed_frame.h"

namespace host::video {

struct YuvPlanes {
  uint8_t* data[3];  // Y, Cb, Cr
  int stride[3];
};

// BT.709 limited-range Y', Cb, Cr of an 8-bit 0x00RRGGBB colour, scaled by 4 (for averaging
// four chroma samples before rounding).
struct YuvTimes4 {
  int y, cb, cr;
};
YuvTimes4 bt709_times4(uint32_t rgb);

class YuvConverter {
 public:
  // Output size in pixels; both even.
  YuvConverter(int width, int height);
  void convert(const IndexedFrame& frame, const YuvPlanes& out);

 private:
  void prepare(int source_width, int source_height);

  int width_, height_;
  int source_w_ = 0, source_h_ = 0;
  // For each output column and row the source column or row, or the bar entry (source_w_ /
  // the bar row) outside the picture.
  std::vector<int> columns_, rows_;
  // One source row's luma and chroma (times 4), with the bar's at the end.
  std::vector<uint8_t> luma_row_;
  std::vector<int16_t> cb_row_, cr_row_;
  // A source row's chroma summed over each 2-pixel-wide block's columns.
  static constexpr int kNoRow = -2;
  struct RowSums {
    int row = kNoRow;
    std::vector<int16_t> cb, cr;
  };
  std::array<RowSums, 3> sums_;
  std::array<uint8_t, 257> y_{};
  std::array<int16_t, 257> cb4_{}, cr4_{};
};

}  // namespace host::video
