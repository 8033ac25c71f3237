#include "host/sharp_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace host {
namespace {

// The two steps the scaler stands for, done literally: enlarge by whole factors with nearest
// pixels, then sample bilinearly at each output pixel's centre (edges clamped).
uint32_t reference_pixel(const Image& img, int w, int h, int x, int y) {
  const int px = prescale_factor(img.width, w), py = prescale_factor(img.height, h);
  const int ew = img.width * px, eh = img.height * py;
  auto enlarged = [&](int ex, int ey) {
    ex = std::clamp(ex, 0, ew - 1);
    ey = std::clamp(ey, 0, eh - 1);
    return img.at(ex / px, ey / py);
  };
  double u = (x + 0.5) * ew / w - 0.5, v = (y + 0.5) * eh / h - 0.5;
  int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
  double fu = u - u0, fv = v - v0;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    auto c = [&](int ex, int ey) { return static_cast<double>((enlarged(ex, ey) >> shift) & 0xFF); };
    double top = c(u0, v0) * (1 - fu) + c(u0 + 1, v0) * fu;
    double bottom = c(u0, v0 + 1) * (1 - fu) + c(u0 + 1, v0 + 1) * fu;
    out |= static_cast<uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

TEST(SharpScaler, MatchesEnlargingByWholeFactorsThenSmoothing) {
  std::mt19937 rng(5);
  struct Case {
    int sw, sh, w, h;
  };
  for (Case c : {Case{5, 4, 17, 13}, Case{8, 5, 16, 10}, Case{7, 3, 30, 11}, Case{6, 6, 4, 5}}) {
    Image img;
    img.width = c.sw;
    img.height = c.sh;
    for (int i = 0; i < c.sw * c.sh; ++i) img.pixels.push_back(rng() & 0xFFFFFF);
    SharpScaler scaler;
    std::vector<uint32_t> out(static_cast<size_t>(c.w) * c.h);
    scaler.scale(img, c.w, c.h, out.data(), c.w);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        uint32_t got = out[static_cast<size_t>(y) * c.w + x], want = reference_pixel(img, c.w, c.h, x, y);
        for (int shift : {16, 8, 0})
          EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
              << c.sw << "x" << c.sh << "->" << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
}

TEST(SharpScaler, RowsArePureExceptOneSeamWhereTwoSourceRowsMeet) {
  // 200 rows to 720 (3.6 each): enlarged 3 times to 600, then by 1.2.
  auto taps = SharpScaler::taps(200, 720);
  std::vector<int> seam_rows(200, 0);  // blended output rows at the boundary below source row r
  int previous = 0;
  for (size_t o = 0; o < taps.size(); ++o) {
    const auto& t = taps[o];
    EXPECT_GE(t.a, previous) << o;  // rows go down in order
    previous = t.a;
    if (t.weight) {
      EXPECT_EQ(t.b, t.a + 1) << o;
      ++seam_rows[static_cast<size_t>(t.a)];
    }
  }
  // One enlarged pixel is 1.2 output rows: a seam is one or two rows, every other row is pure.
  for (int r = 0; r < 199; ++r) EXPECT_LE(seam_rows[static_cast<size_t>(r)], 2) << r;
  EXPECT_EQ(seam_rows[199], 0);
  EXPECT_EQ(taps.front().a, 0);
  EXPECT_EQ(taps.back().a, 199);
  // Whole factors need no smoothing at all: 320 columns to 960.
  for (const auto& t : SharpScaler::taps(320, 960)) EXPECT_EQ(t.weight, 0u);
}

TEST(SharpScaler, AChangeOfSizeIsFollowed) {
  Image img;
  img.width = 2;
  img.height = 1;
  img.pixels = {0xFF0000, 0x0000FF};
  SharpScaler scaler;
  std::vector<uint32_t> out(8);
  scaler.scale(img, 4, 2, out.data(), 4);
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[7], 0x0000FFu);
  scaler.scale(img, 2, 1, out.data(), 2);
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[1], 0x0000FFu);
}

// Frames changed a little at a time (a pixel at either edge, a short run, a colour, a colour no
// pixel shows), shown incrementally both ways the presenter does: only the changed areas into a
// kept picture, and the span of changed rows whole; each must equal the frame scaled afresh.
TEST(SharpScaler, OnlyTheChangedAreasKeepThePictureAsIfScaledAfresh) {
  std::mt19937 rng(5);
  pc::Frame f;
  f.text = false;
  f.mode = 0x13;
  for (auto& b : f.pixels) b = static_cast<uint8_t>(rng() % 200);  // colours 200..255 not shown
  for (auto& c : f.dac) c = static_cast<uint8_t>(rng() & 63);
  for (auto [w, h] : {std::pair{1440, 1080}, {933, 700}, {320, 200}, {347, 251}}) {
    SharpScaler areas_scaler, rows_scaler;
    std::vector<uint32_t> by_areas(static_cast<size_t>(w) * h), by_rows(by_areas.size()),
        fresh(by_areas.size());
    std::vector<Rect> areas;
    for (int step = 0; step < 40; ++step) {
      const int row = static_cast<int>(rng() % 200);
      switch (step % 5) {
        case 0:
          f.pixels[static_cast<size_t>(row) * 320] ^= 1;
          break;
        case 1:
          f.pixels[static_cast<size_t>(row) * 320 + 319] ^= 1;
          break;
        case 2:
          for (int x = 100; x < 104; ++x)
            f.pixels[static_cast<size_t>(row) * 320 + x] = static_cast<uint8_t>(rng() % 200);
          break;
        case 3:
          f.dac[3 * (rng() % 200) + rng() % 3] ^= 1;
          break;
        case 4:
          f.dac[3 * (200 + rng() % 56)] ^= 1;
          break;
      }
      areas_scaler.update(f, w, h);
      areas_scaler.changed_areas(areas);
      for (const Rect& a : areas)
        areas_scaler.write_area(a, by_areas.data() + static_cast<size_t>(a.y) * w + a.x, w);
      SharpScaler::Rows rows = rows_scaler.update(f, w, h);
      if (!rows.empty())
        rows_scaler.write_rows(rows, by_rows.data() + static_cast<size_t>(rows.first) * w, w);
      SharpScaler once;
      once.write_rows(once.update(f, w, h), fresh.data(), w);
      ASSERT_EQ(by_areas, fresh) << w << "x" << h << ", step " << step;
      ASSERT_EQ(by_rows, fresh) << w << "x" << h << ", step " << step;
      if (step % 5 == 4) {
        EXPECT_TRUE(areas.empty()) << "a colour no pixel shows changed nothing";
      }
    }
  }
}

// Any part of the output written alone (starting or ending on a seam, a seam whose source rows are
// written in another call, a few columns) gets the pixels of the whole picture scaled at once, and
// nothing outside it is touched: the window's surface and texture are written only where they are
// sent or locked.
TEST(SharpScaler, AnyAreaWrittenAloneMatchesTheWholeAndStaysInside) {
  std::mt19937 rng(11);
  pc::Frame f;
  f.text = false;
  f.mode = 0x13;
  for (auto& b : f.pixels) b = static_cast<uint8_t>(rng());
  for (auto& c : f.dac) c = static_cast<uint8_t>(rng() & 63);
  constexpr uint32_t kUntouched = 0xFF000000;  // no scaled pixel has a top byte
  for (auto [w, h] : {std::pair{1440, 1080}, {320, 240}, {347, 251}, {933, 700}}) {
    SharpScaler scaler;
    std::vector<uint32_t> whole(static_cast<size_t>(w) * h);
    scaler.write_rows(scaler.update(f, w, h), whole.data(), w);
    const int pitch = w + 3;
    std::vector<uint32_t> canvas(static_cast<size_t>(pitch) * (h + 2));
    for (int i = 0; i < 60; ++i) {
      const int y = static_cast<int>(rng() % static_cast<unsigned>(h));
      const int x = i % 3 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(w));
      const Rect area{x, y, i % 3 ? w : 1 + static_cast<int>(rng() % static_cast<unsigned>(w - x)),
                      1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(h - y, 1 + i % 9)))};
      std::fill(canvas.begin(), canvas.end(), kUntouched);
      std::vector<uint32_t> want = canvas;
      for (int oy = area.y; oy < area.y + area.h; ++oy)
        std::copy_n(&whole[static_cast<size_t>(oy) * w + area.x], area.w,
                    &want[static_cast<size_t>(oy + 1) * pitch + area.x + 1]);
      scaler.write_area(area, &canvas[static_cast<size_t>(area.y + 1) * pitch + area.x + 1], pitch);
      auto wrong = std::mismatch(canvas.begin(), canvas.end(), want.begin()).first - canvas.begin();
      ASSERT_EQ(wrong, static_cast<ptrdiff_t>(canvas.size()))
          << w << "x" << h << ", area " << area.x << "," << area.y << " " << area.w << "x" << area.h
          << ": wrong at " << wrong % pitch - 1 << "," << wrong / pitch - 1;
    }
  }
}

}  // namespace
}  // namespace host
