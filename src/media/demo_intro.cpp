// The intro's animations: a night harbour with cycling lights, a sunrise, a rocket with a
// burst, and the logo the title screen takes over from.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "media/demo_art.h"
#include "media/demo_scenes.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"

namespace media::demo {

namespace {

constexpr int kW = kBandWidth, kH = kBandHeight;

// Cycling entries: three groups that turn every tenth retrace while the speech plays.
constexpr uint8_t kStar = 246, kWater = 249, kLamp = 252;

DacPalette harbour_palette() {
  DacPalette p{};
  set_ramp(p, 1, 40, 1, 1, 8, 16, 8, 26);         // sky, top to horizon
  set_ramp(p, 41, 48, 40, 38, 24, 63, 62, 48);    // moon
  set_ramp(p, 64, 95, 1, 5, 16, 3, 12, 28);       // sea, far to near
  set_ramp(p, 96, 103, 3, 4, 8, 8, 10, 16);       // hills
  set_ramp(p, 112, 119, 24, 24, 28, 44, 44, 48);  // lighthouse stones
  set_colour(p, 120, 50, 8, 8);                   // lighthouse stripes
  set_ramp(p, 128, 133, 20, 10, 4, 36, 20, 8);    // wood
  set_ramp(p, 144, 149, 40, 40, 36, 60, 60, 56);  // sail
  set_colour(p, kStar, 63, 63, 56);
  set_colour(p, kStar + 1, 34, 34, 44);
  set_colour(p, kStar + 2, 14, 14, 24);
  set_colour(p, kWater, 8, 26, 44);
  set_colour(p, kWater + 1, 22, 44, 60);
  set_colour(p, kWater + 2, 4, 16, 34);
  set_colour(p, kLamp, 63, 54, 16);
  set_colour(p, kLamp + 1, 58, 28, 4);
  set_colour(p, kLamp + 2, 30, 10, 2);
  set_colour(p, 255, 63, 63, 63);
  return p;
}

IndexedImage harbour_background() {
  IndexedImage img(kW, kH);
  Random rng(1);
  for (int y = 0; y < 70; ++y) fill_rect(img, 0, y, kW, 1, static_cast<uint8_t>(1 + y * 39 / 69));
  for (int i = 0; i < 90; ++i) {  // stars twinkle through the three star entries
    int x = rng.below(kW), y = rng.below(58);
    if (std::abs(x - 250) < 16 && std::abs(y - 22) < 16) continue;
    uint8_t c = static_cast<uint8_t>(kStar + rng.below(3));
    plot(img, x, y, c);
    if (rng.below(5) == 0) plot(img, x + 1, y, c);
  }
  for (int r = 11; r >= 0; --r) fill_circle(img, 250, 22, r, static_cast<uint8_t>(41 + (11 - r) * 7 / 11));
  for (int x = 0; x < 180; ++x) {  // hills on the left, the lighthouse's hill highest
    int top =
        58 + static_cast<int>(6 * std::sin(x * 0.05) + 4 * std::sin(x * 0.13)) - (x < 70 ? (70 - x) / 4 : 0);
    for (int y = top; y < 74; ++y) plot(img, x, y, static_cast<uint8_t>(96 + (y - top) * 7 / 16));
  }
  for (int y = 26; y < 58; ++y) {  // the lighthouse
    int half = 4 + (y - 26) / 8;
    for (int x = 32 - half; x <= 32 + half; ++x)
      plot(img, x, y, static_cast<uint8_t>(((y / 6) % 2) ? 120 : 112 + (x - 32 + half) * 7 / (2 * half)));
  }
  fill_rect(img, 28, 20, 9, 6, kLamp);  // its lamp room glows
  fill_rect(img, 30, 21, 5, 4, kLamp + 1);
  for (int y = 70; y < kH; ++y) {  // the sea with shimmering wave crests
    fill_rect(img, 0, y, kW, 1, static_cast<uint8_t>(64 + (y - 70) * 31 / (kH - 71)));
    if (y % 2) continue;
    for (int x = (y * 7) % 13; x < kW; x += 11 + (y % 7)) {
      int len = 2 + (x + y) % 5;
      for (int k = 0; k < len; ++k) plot(img, x + k, y, static_cast<uint8_t>(kWater + ((x / 6 + y) % 3)));
    }
  }
  for (int y = 72; y < kH; y += 2) {  // the moon's path on the water
    int half = 2 + (y - 72) / 6;
    for (int x = 250 - half; x <= 250 + half; x += 2)
      plot(img, x + (y % 4) / 2, y, static_cast<uint8_t>(kWater + (y / 2) % 3));
  }
  fill_rect(img, 190, 66, 130, 5, 130);  // the pier with its lamps
  for (int x = 196; x < kW; x += 22) {
    fill_rect(img, x, 71, 3, 14, 128);
    fill_rect(img, x + 1, 54, 1, 12, 129);
    fill_rect(img, x - 1, 51, 4, 4, static_cast<uint8_t>(kLamp + (x / 22) % 3));
  }
  return img;
}

void draw_boat(IndexedImage& img, int x, int y) {
  for (int row = 0; row < 8; ++row)
    fill_rect(img, x + row, y + row, 44 - 2 * row, 1, static_cast<uint8_t>(133 - row / 2));
  fill_rect(img, x + 20, y - 30, 2, 30, 128);
  for (int row = 0; row < 26; ++row)
    fill_rect(img, x + 23, y - 28 + row, row * 16 / 26 + 1, 1, static_cast<uint8_t>(144 + row / 5));
  for (int row = 0; row < 20; ++row)
    fill_rect(img, x + 19 - row * 12 / 20, y - 24 + row, row * 12 / 20, 1,
              static_cast<uint8_t>(146 + row / 5));
  plot(img, x + 36, y + 2, kLamp);  // a lantern at the stern
  plot(img, x + 36, y + 3, kLamp);
}

DacPalette sunrise_palette() {
  DacPalette p{};
  set_ramp(p, 1, 48, 8, 4, 20, 60, 34, 14);     // sky from violet to orange at the horizon
  set_ramp(p, 64, 79, 63, 44, 8, 63, 63, 40);   // sun, rim to core
  set_ramp(p, 80, 95, 63, 48, 20, 40, 20, 10);  // rays
  set_ramp(p, 96, 111, 4, 2, 10, 12, 8, 18);    // far mountains
  set_ramp(p, 112, 127, 2, 1, 4, 6, 4, 8);      // near mountains
  set_colour(p, 128, 2, 1, 2);                  // birds
  set_colour(p, 255, 63, 63, 63);
  return p;
}

int ridge(int x, double a, double b, int base) {
  return base + static_cast<int>(10 * std::sin(x * a) + 6 * std::sin(x * b + 1.3));
}

IndexedImage sunrise_frame(int k) {
  IndexedImage img(kW, kH);
  for (int y = 0; y < kH; ++y) fill_rect(img, 0, y, kW, 1, static_cast<uint8_t>(1 + y * 47 / (kH - 1)));
  const int sun_y = 100 - k * 2, sun_x = 170;
  const int rays = std::min(k, 20);
  for (int a = 0; a < 16; ++a) {  // rays grow as the sun comes up
    double ang = a * 3.14159 / 8 + k * 0.02;
    int len = 20 + rays * 3;
    draw_line(img, sun_x, sun_y, sun_x + static_cast<int>(len * std::cos(ang)),
              sun_y + static_cast<int>(len * std::sin(ang)), static_cast<uint8_t>(80 + a % 8));
  }
  for (int r = 18; r >= 0; --r)
    fill_circle(img, sun_x, sun_y, r, static_cast<uint8_t>(64 + (18 - r) * 15 / 18));
  for (int x = 0; x < kW; ++x) {
    for (int y = ridge(x, 0.031, 0.077, 72); y < kH; ++y)
      plot(img, x, y, static_cast<uint8_t>(96 + std::min(15, (y - 60) / 3)));
    for (int y = ridge(x + 97, 0.043, 0.021, 88); y < kH; ++y)
      plot(img, x, y, static_cast<uint8_t>(112 + std::min(15, (y - 80) / 2)));
  }
  for (int b = 0; b < 3; ++b) {  // three birds
    int bx = -30 + k * (8 + b * 2) + b * 40, by = 30 + b * 9 + static_cast<int>(3 * std::sin(k * 0.6 + b));
    int wing = (k + b) % 2 ? 2 : -1;
    draw_line(img, bx - 4, by - wing, bx, by, 128);
    draw_line(img, bx, by, bx + 4, by - wing, 128);
  }
  return img;
}

DacPalette space_palette() {
  DacPalette p{};
  set_ramp(p, 1, 24, 0, 0, 6, 6, 2, 16);          // deep space
  set_ramp(p, 32, 39, 20, 20, 28, 63, 63, 63);    // stars
  set_ramp(p, 48, 63, 8, 20, 36, 30, 50, 63);     // planet
  set_ramp(p, 64, 71, 40, 30, 16, 60, 50, 30);    // ring
  set_ramp(p, 80, 87, 40, 40, 44, 63, 63, 63);    // rocket body
  set_colour(p, 88, 56, 8, 8);                    // fins
  set_ramp(p, 96, 111, 63, 63, 40, 40, 8, 0);     // flame and trail, hot to cool
  set_ramp(p, 112, 127, 63, 63, 63, 50, 20, 60);  // burst rings
  set_colour(p, 255, 63, 63, 63);
  return p;
}

IndexedImage space_background() {
  IndexedImage img(kW, kH);
  Random rng(3);
  for (int y = 0; y < kH; ++y) fill_rect(img, 0, y, kW, 1, static_cast<uint8_t>(1 + y * 23 / (kH - 1)));
  for (int i = 0; i < 140; ++i)
    plot(img, rng.below(kW), rng.below(kH), static_cast<uint8_t>(32 + rng.below(8)));
  for (int r = 26; r >= 0; --r) fill_circle(img, 230, 60, r, static_cast<uint8_t>(48 + (26 - r) * 15 / 26));
  for (int a = 0; a < 720; ++a) {  // the ring, in front below the planet's middle
    double t = a * 3.14159 / 360;
    int x = 230 + static_cast<int>(44 * std::cos(t)), y = 60 + static_cast<int>(9 * std::sin(t));
    if (std::sin(t) > -0.2 || std::abs(x - 230) > 26) plot(img, x, y, static_cast<uint8_t>(64 + a % 8));
  }
  return img;
}

IndexedImage rocket_frame(const IndexedImage& background, int k) {
  IndexedImage img = background;
  if (k <= 31) {  // the rocket climbs from the lower left towards the planet
    int x = -20 + k * 8, y = 100 - k * 2;
    for (int t = 1; t < 8; ++t)
      fill_circle(img, x - t * 5, y + t, std::max(1, 4 - t / 2), static_cast<uint8_t>(96 + t * 2));
    fill_rect(img, x, y - 2, 14, 5, 82);
    fill_rect(img, x + 14, y - 1, 3, 3, 86);
    fill_rect(img, x - 1, y - 4, 4, 2, 88);
    fill_rect(img, x - 1, y + 3, 4, 2, 88);
    fill_circle(img, x - 3, y, 2, static_cast<uint8_t>(96 + (k % 3)));
  } else if (k <= 39) {  // the burst, shown slower
    int s = k - 31;
    for (int r = 0; r < s; ++r) {
      int radius = 6 + r * 7;
      for (int a = 0; a < 96; ++a) {
        double t = a * 3.14159 / 48;
        plot(img, 236 + static_cast<int>(radius * std::cos(t)),
             38 + static_cast<int>(radius * 0.6 * std::sin(t)),
             static_cast<uint8_t>(112 + std::min(15, (s - r) * 2)));
      }
    }
    fill_circle(img, 236, 38, 9 - s / 2, 255);
  }
  return img;
}

}  // namespace

Bytes delta_ani(const DacPalette& palette, const std::vector<IndexedImage>& frames) {
  std::vector<Bytes> encoded;
  for (size_t k = 0; k < frames.size(); ++k) {
    PkscOptions options;
    if (k > 0) options.previous = &frames[k - 1];
    encoded.push_back(encode_pksc(frames[k], options));
  }
  return build_ani(palette, encoded);
}

Bytes intro1_harbour() {
  const IndexedImage background = harbour_background();
  std::vector<IndexedImage> frames;
  frames.reserve(24);
  for (int k = 0; k < 24; ++k) {  // a boat sails in from the left
    IndexedImage f = background;
    draw_boat(f, -40 + k * 7, 84);
    frames.push_back(std::move(f));
  }
  return delta_ani(harbour_palette(), frames);
}

Bytes intro2_sunrise() {
  std::vector<IndexedImage> frames;
  frames.reserve(28);
  for (int k = 0; k < 28; ++k) frames.push_back(sunrise_frame(k));
  return delta_ani(sunrise_palette(), frames);
}

Bytes intro3_rocket() {
  const IndexedImage background = space_background();
  std::vector<IndexedImage> frames;
  frames.reserve(44);
  for (int k = 0; k < 44; ++k) frames.push_back(rocket_frame(background, k + 1));
  return delta_ani(space_palette(), frames);
}

DacPalette title_palette() {
  DacPalette p{};
  set_ramp(p, 1, 40, 0, 0, 4, 10, 4, 20);         // night sky behind the logo
  set_ramp(p, 48, 63, 20, 10, 0, 63, 56, 20);     // gold of the logo's blocks, dark to light
  set_colour(p, 64, 63, 63, 50);                  // block highlight
  set_colour(p, 65, 12, 6, 0);                    // block shadow
  set_ramp(p, 72, 79, 30, 30, 40, 63, 63, 63);    // stars and sparkles
  set_ramp(p, 80, 95, 6, 14, 6, 14, 30, 12);      // hills of the title picture
  set_ramp(p, 96, 111, 10, 16, 40, 30, 40, 63);   // buttons, dark edge to light face
  set_colour(p, 112, 63, 63, 63);                 // button labels
  set_colour(p, 113, 4, 6, 20);                   // their shadow
  set_ramp(p, 120, 127, 40, 34, 20, 63, 60, 44);  // subtitle
  return p;
}

namespace {

IndexedImage logo_background() {
  IndexedImage img(kW, kH);
  Random rng(5);
  for (int y = 0; y < kH; ++y) fill_rect(img, 0, y, kW, 1, static_cast<uint8_t>(1 + y * 39 / (kH - 1)));
  for (int i = 0; i < 60; ++i)
    plot(img, rng.below(kW), rng.below(kH - 12), static_cast<uint8_t>(72 + rng.below(8)));
  return img;
}

// The logo: "ZOLK" in the demo font at eight pixels per font pixel, each a bevelled gold block.
// Rows of blocks up to `rows` are drawn.
void draw_logo(IndexedImage& img, int rows) {
  IndexedImage mask(160, 7);
  draw_text(mask, 0, 0, "ZOLK", 1, 1);
  const int scale = 8, x0 = (kW - text_width("ZOLK", scale)) / 2, y0 = 14;
  for (int r = 0; r < std::min(rows, 7); ++r)
    for (int c = 0; c < 160; ++c) {
      if (!mask.at(c, r)) continue;
      int x = x0 + c * scale, y = y0 + r * scale;
      for (int k = 0; k < scale - 1; ++k)
        fill_rect(img, x, y + k, scale - 1, 1, static_cast<uint8_t>(63 - (r * scale + k) * 15 / 56));
      fill_rect(img, x, y, scale - 1, 1, 64);
      fill_rect(img, x, y, 1, scale - 1, 64);
      fill_rect(img, x, y + scale - 1, scale, 1, 65);
      fill_rect(img, x + scale - 1, y, 1, scale, 65);
    }
}

}  // namespace

IndexedImage logo_frame(int k) {
  IndexedImage f = logo_background();
  draw_logo(f, k);  // one row of blocks per frame
  const char* subtitle = "DIE REISE BEGINNT";
  if (k >= 8) {
    std::string part(subtitle, std::min<size_t>(std::strlen(subtitle), static_cast<size_t>((k - 7) * 3)));
    draw_text(f, (kW - text_width(subtitle, 2)) / 2, 80, part, 2, 127, 65);
  }
  if (k >= 12) {  // sparkles on the finished logo
    for (int s = 0; s < 6; ++s) plot(f, 70 + s * 33 + k, 16 + (s * 13 + k * 7) % 50, 79);
  }
  return f;
}

Bytes intro5_logo() {
  std::vector<IndexedImage> frames;
  frames.reserve(kLogoFrames);
  for (int k = 0; k < kLogoFrames; ++k) frames.push_back(logo_frame(k));
  return delta_ani(title_palette(), frames);
}

}  // namespace media::demo
