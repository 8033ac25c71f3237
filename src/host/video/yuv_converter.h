// An IndexedFrame to 4:2:0 Y'CbCr planes (BT.709, limited range) at any output size: the
// picture fills the 4:3 area of host/picture_rect.h, scaled sharply as the window scales
// (host/sharp_scaler.h: whole factors exact, one blended seam where two source pixels meet),
// black bars around it. The colours go through the palette straight into the planes: each
// palette entry is converted once per frame, each source row widened once per plane, and an
// output row that repeats the one above (as most do when scaling up) is copied.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/indexed_frame.h"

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

  struct Tap {
    int a, b, weight;  // source column or row a, b and b's weight 0..256 (the bar: the last entry)
    bool operator==(const Tap&) const = default;
  };
  int width_, height_;
  int source_w_ = 0, source_h_ = 0;
  std::vector<Tap> columns_, rows_;  // per output column and row
  // Each source row (and the bar row after them) at the output width: luma times 4 * 256, and
  // chroma times 4 * 256 summed over each 2-pixel-wide block's columns.
  std::vector<int32_t> wide_y_, wide_cb_, wide_cr_;
  std::vector<int16_t> row_y_, row_cb_, row_cr_;  // one source row's values times 4, the bar's last
  std::array<int16_t, 257> y4_{}, cb4_{}, cr4_{};
};

}  // namespace host::video
