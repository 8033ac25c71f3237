// Palette to Y'CbCr: BT.709 limited-range values of known colours, the picture placed in the
// middle 4:3 area with black bars, and chroma as the mean of each 2 x 2 block.
#include "host/video/yuv_converter.h"

#include <gtest/gtest.h>

namespace {

using host::IndexedFrame;
using host::video::YuvConverter;

struct Planes {
  int w, h;
  std::vector<uint8_t> y, cb, cr;
  Planes(int width, int height) : w(width), h(height), y(w * h), cb(w * h / 4), cr(w * h / 4) {}
  host::video::YuvPlanes view() { return {{y.data(), cb.data(), cr.data()}, {w, w / 2, w / 2}}; }
};

IndexedFrame two_by_one(uint32_t left, uint32_t right) {
  IndexedFrame f;
  f.width = 2;
  f.height = 1;
  f.index = {0, 1};
  f.rgb[0] = left;
  f.rgb[1] = right;
  f.colours = 2;
  return f;
}

TEST(YuvConverter, KnownColoursBarsAndChromaMeans) {
  const struct {
    uint32_t rgb;
    int y, cb, cr;
  } colours[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128},
  };
  for (const auto& c : colours) {
    Planes p(4, 2);
    YuvConverter(4, 2).convert(two_by_one(c.rgb, c.rgb), p.view());
    EXPECT_EQ(p.y[0], c.y) << std::hex << c.rgb;
    EXPECT_EQ(p.cb[0], c.cb) << std::hex << c.rgb;
    EXPECT_EQ(p.cr[0], c.cr) << std::hex << c.rgb;
  }

  // 16 x 6 is wider than 4:3: the picture is the middle 8 x 6, black outside.
  Planes p(16, 6);
  YuvConverter(16, 6).convert(two_by_one(0xFFFFFF, 0xFF0000), p.view());
  for (int x = 0; x < 16; ++x) {
    const int expected = x < 4 || x >= 12 ? 16 : x < 8 ? 235 : 63;
    for (int y = 0; y < 6; ++y) EXPECT_EQ(p.y[y * 16 + x], expected) << x << "," << y;
  }
  EXPECT_EQ(p.cb[1], 128);
  EXPECT_EQ(p.cr[7], 128);

  // A 2 x 2 block over two source pixels: the mean of their chroma (3 x 2 -> columns 0, 1, 1 ...).
  IndexedFrame three = two_by_one(0x0000FF, 0xFF0000);
  three.width = 3;
  three.index = {0, 1, 1};
  Planes q(6, 2);  // 6 x 2 is wider than 4:3: area 3 x 2 at x = 1 (bars at 0 and 4, 5)
  YuvConverter(6, 2).convert(three, q.view());
  EXPECT_EQ(q.y[1], 32);
  EXPECT_EQ(q.y[2], 63);
  EXPECT_EQ(q.cb[0], (128 + 240 + 1) / 2);  // bar and blue
  EXPECT_EQ(q.cr[1], (240 + 240) / 2);      // red and red
}

}  // namespace
