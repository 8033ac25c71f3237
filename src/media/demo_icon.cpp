#include "media/demo_icon.h"

#include <utility>

#include "media/demo_art.h"

namespace media::demo {

namespace {

constexpr int kBase = 16;
enum : uint8_t { kSkyTop = 1, kSkyBottom = 8, kStar = 9, kGold = 10, kShadow = 11, kRim = 12 };

IndexedImage base_icon() {
  IndexedImage img(kBase, kBase);
  for (int y = 0; y < kBase; ++y)
    fill_rect(img, 0, y, kBase, 1, static_cast<uint8_t>(kSkyTop + y * (kSkyBottom - kSkyTop) / (kBase - 1)));
  for (auto [x, y] : {std::pair{1, 2}, {13, 1}, {14, 6}, {2, 11}, {12, 13}}) plot(img, x, y, kStar);
  // The font's Z at scale 2 is 10 x 14, with a shadow one pixel down and right.
  draw_text(img, 4, 2, "Z", 2, kShadow);
  draw_text(img, 3, 1, "Z", 2, kGold);
  frame_rect(img, 0, 0, kBase, kBase, 1, kRim);
  return img;
}

}  // namespace

IndexedImage icon_image(int size, DacPalette* palette) {
  DacPalette p{};
  set_ramp(p, kSkyTop, kSkyBottom, 2, 3, 14, 14, 8, 30);
  set_colour(p, kStar, 60, 60, 52);
  set_colour(p, kGold, 63, 50, 10);
  set_colour(p, kShadow, 24, 12, 2);
  set_colour(p, kRim, 20, 20, 40);
  *palette = p;
  const IndexedImage base = base_icon();
  const auto side = static_cast<uint16_t>(size);
  IndexedImage img(side, side);
  // Nearest-pixel enlargement; sizes between the multiples of 16 repeat some pixels once more.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) img.at(x, y) = base.at(x * kBase / size, y * kBase / size);
  return img;
}

}  // namespace media::demo
