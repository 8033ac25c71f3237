// Images with palettes of their own put onto one: the union laid out with entry 0 black, the
// median-cut reduction past 256 colours, and the mapping onto a given palette.
#include <gtest/gtest.h>

#include <random>

#include "media/shared_palette.h"

namespace {

using media::DacPalette;
using media::IndexedImage;

struct Source {
  IndexedImage image;
  DacPalette palette{};
};

// An image using `n` colours, entry i of its palette being colour (seed + i) spread over RGB.
Source make(int seed, int n, uint16_t w = 32, uint16_t h = 32) {
  Source s{IndexedImage(w, h), {}};
  for (int i = 0; i < n; ++i) {
    const int c = seed + i;
    s.palette[3 * i] = static_cast<uint8_t>(c % 64);
    s.palette[3 * i + 1] = static_cast<uint8_t>((c / 64) % 64);
    s.palette[3 * i + 2] = static_cast<uint8_t>((c * 7) % 64);
  }
  for (size_t p = 0; p < s.image.pixels.size(); ++p)
    s.image.pixels[p] = static_cast<uint8_t>(p % static_cast<size_t>(n));
  return s;
}

std::array<uint8_t, 3> rgb(const DacPalette& p, uint8_t i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

TEST(SharedPalette, UnionOfDifferentPalettesIsExactWithEntryZeroBlack) {
  Source a = make(1, 100), b = make(60, 100);  // 41 colours in common, at other indices
  const auto shared = media::share_palette({{&a.image, &a.palette, "a"}, {&b.image, &b.palette, "b"}});
  EXPECT_FALSE(shared.kept_indices);
  EXPECT_EQ(shared.colours, 159u);
  EXPECT_EQ(shared.approximated, 0u);
  EXPECT_EQ(rgb(shared.palette, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  for (size_t p = 0; p < a.image.pixels.size(); ++p) {
    ASSERT_EQ(rgb(shared.palette, shared.images[0].pixels[p]), rgb(a.palette, a.image.pixels[p]));
    ASSERT_EQ(rgb(shared.palette, shared.images[1].pixels[p]), rgb(b.palette, b.image.pixels[p]));
  }
}

TEST(SharedPalette, PastTwoHundredFiftySixColoursTheReductionIsDeterministicAndClose) {
  Source a = make(1, 200, 64, 64), b = make(300, 200, 64, 64);
  const std::vector<media::PaletteSource> sources = {{&a.image, &a.palette, "a"},
                                                     {&b.image, &b.palette, "b"}};
  const auto once = media::share_palette(sources), again = media::share_palette(sources);
  EXPECT_EQ(once.palette, again.palette);
  EXPECT_EQ(once.images, again.images);
  EXPECT_GT(once.approximated, 0u);
  int worst = 0;
  for (size_t s = 0; s < 2; ++s)
    for (size_t p = 0; p < a.image.pixels.size(); ++p) {
      const auto want = rgb(s ? b.palette : a.palette, (s ? b : a).image.pixels[p]);
      const auto got = rgb(once.palette, once.images[s].pixels[p]);
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(want[c] - got[c]));
      worst = std::max(worst, d);
    }
  EXPECT_LE(worst, 8);  // of 63
  media::ShareOptions exact;
  exact.exact = true;
  EXPECT_THROW(media::share_palette(sources, exact), media::PaletteError);
}

TEST(SharedPalette, OntoAPaletteKeepsAnIndexThatHoldsTheColourAndKeepsTransparencyApart) {
  Source a = make(5, 10);
  a.image.pixels[0] = 9;
  DacPalette target = a.palette;
  std::swap(target[0], target[3]);  // entries 0 and 1 differ now; the rest agree
  std::swap(target[1], target[4]);
  std::swap(target[2], target[5]);
  media::ShareOptions o;
  o.onto = &target;
  o.transparent = 9;
  const auto shared = media::share_palette({{&a.image, &a.palette, "a"}}, o);
  EXPECT_EQ(shared.images[0].pixels[2], 2);  // same colour at its own index
  EXPECT_EQ(shared.images[0].pixels[1], 0);  // colour 1 lies at entry 0 of the target
  ASSERT_TRUE(shared.transparent);
  EXPECT_EQ(shared.images[0].pixels[0], *shared.transparent);
  for (size_t p = 0; p < a.image.pixels.size(); ++p)
    if (a.image.pixels[p] != 9) {
      EXPECT_NE(shared.images[0].pixels[p], *shared.transparent);
    }
}

// Reserved entries (the cycling ones): no layout moves a colour in, whether laying out the
// union, reducing past 256 colours or mapping onto a palette; the first source's colours stay
// there, and a source that has its own colours there keeps them (and is reported).
struct ReservedCase {
  const char* name;
  int a_colours, b_colours, b_seed;
  bool onto;
};

void PrintTo(const ReservedCase& c, std::ostream* os) { *os << c.name; }

class SharedPaletteReserved : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(SharedPaletteReserved, NoOtherColourMovesIn) {
  const ReservedCase& c = GetParam();
  Source a = make(1, c.a_colours, 64, 64), b = make(c.b_seed, c.b_colours, 64, 64);
  for (int i = 246; i <= 254; ++i) {  // the cycling colours the first frame brings
    a.palette[3 * i] = 63;
    a.palette[3 * i + 1] = static_cast<uint8_t>(i - 200);
  }
  DacPalette target = a.palette;
  media::ShareOptions o;
  for (int i = 246; i <= 254; ++i) o.reserved[static_cast<size_t>(i)] = true;
  if (c.onto) o.onto = &target;
  const auto shared = media::share_palette({{&a.image, &a.palette, "a"}, {&b.image, &b.palette, "b"}}, o);
  for (int i = 246; i <= 254; ++i)
    EXPECT_EQ(rgb(shared.palette, static_cast<uint8_t>(i)), rgb(a.palette, static_cast<uint8_t>(i))) << i;
  const bool a_uses_them = c.a_colours > 246;
  for (size_t s = 0; s < 2; ++s)
    for (uint8_t v : shared.images[s].pixels)
      if (v >= 246 && v <= 254) {
        ASSERT_TRUE(s == 0 && a_uses_them) << "image " << s << " moved into entry " << int{v};
      }
  EXPECT_EQ(shared.in_reserved.size(), a_uses_them ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SharedPaletteReserved,
                         ::testing::Values(ReservedCase{"Union", 100, 150, 400, false},
                                           ReservedCase{"UnionWithOwnCyclingColours", 250, 20, 30, false},
                                           ReservedCase{"MedianCut", 200, 200, 300, false},
                                           ReservedCase{"Onto", 100, 150, 400, true}),
                         [](const ::testing::TestParamInfo<ReservedCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
