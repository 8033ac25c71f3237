// The media of the showcases and the credits: the corner ornament, the backdrop, and the text
// and picture sheets, all coloured by the ornament's palette (the program fades it in).
#include <algorithm>
#include <cmath>
#include <string>

#include "media/demo_art.h"
#include "media/demo_scenes.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"

namespace media::demo {

namespace {

constexpr int kPassFrames = 24;  // frames of both the ornament and the backdrop
constexpr uint8_t kText = 96, kTextShadow = 104, kTextSecond = 100;

DacPalette credits_palette() {
  DacPalette p{};
  set_ramp(p, 1, 31, 2, 0, 8, 10, 4, 22);       // backdrop, top to bottom
  set_ramp(p, 32, 47, 16, 16, 24, 63, 63, 63);  // stars
  set_ramp(p, 48, 63, 8, 2, 16, 34, 12, 40);    // nebula
  set_ramp(p, 64, 95, 16, 8, 0, 63, 58, 30);    // ornament gold
  set_colour(p, kText, 63, 63, 63);
  set_ramp(p, 97, 103, 63, 58, 36, 63, 46, 10);  // second lines, warm
  set_colour(p, kTextShadow, 2, 0, 6);
  set_ramp(p, 128, 143, 12, 20, 44, 44, 40, 56);  // painting: sky
  set_ramp(p, 144, 159, 2, 10, 24, 10, 26, 40);   // sea
  set_ramp(p, 160, 175, 6, 12, 4, 20, 30, 10);    // land
  set_ramp(p, 176, 183, 20, 10, 2, 44, 28, 8);    // gilded frame
  set_colour(p, 184, 63, 56, 30);                 // sun
  return p;
}

IndexedImage backdrop_frame(int k) {
  IndexedImage img(kBandWidth, kBandHeight);
  for (int y = 0; y < kBandHeight; ++y)
    fill_rect(img, 0, y, kBandWidth, 1, static_cast<uint8_t>(1 + y * 30 / (kBandHeight - 1)));
  for (int b = 0; b < 5; ++b) {  // nebula clouds
    int cx = 40 + b * 66, cy = 20 + (b * 37) % 70;
    for (int r = 22; r > 0; r -= 2)
      fill_circle(img, cx, cy, r, static_cast<uint8_t>(48 + (22 - r) * 15 / 22 / (1 + b % 2)));
  }
  Random rng(7);
  for (int i = 0; i < 70; ++i) {  // stars; some twinkle from frame to frame
    int x = rng.below(kBandWidth), y = rng.below(kBandHeight);
    int phase = rng.below(kPassFrames);
    plot(img, x, y, static_cast<uint8_t>(i % 4 ? 40 : 32 + std::abs((k + phase) % 16 - 8) * 2));
  }
  // A shooting star crosses once per pass, with a fading tail.
  int hx = 20 + k * 13, hy = 10 + k * 3;
  for (int t = 0; t < 10; ++t) plot(img, hx - t * 3, hy - t / 2 - (t % 2), static_cast<uint8_t>(47 - t));
  return img;
}

// The ornament for the band's top left corner: a spiral that grows, leaves along it, and a
// glint running out along the finished spiral.
IndexedImage ornament_frame(int k) {
  IndexedImage img(84, 52);
  const double grown = std::min(1.0, (k + 1) / 16.0);
  const int steps = static_cast<int>(220 * grown);
  for (int i = 0; i < steps; ++i) {
    double t = i / 220.0;
    double angle = t * 9.0, radius = 2 + t * 30;
    int x = 6 + static_cast<int>(t * 44 + radius * std::cos(angle) * 0.6);
    int y = 6 + static_cast<int>(radius * std::sin(angle) * 0.4 + t * 18);
    auto c = static_cast<uint8_t>(72 + static_cast<int>(t * 20));
    fill_rect(img, x, y, 2, 2, c);
    if (i % 28 == 27) fill_circle(img, x + 3, y - 3, 2, 90);  // a leaf
  }
  fill_rect(img, 0, 0, 84, 2, 80);  // the frame's edges along the band
  fill_rect(img, 0, 0, 2, 52, 80);
  if (k >= 16) {
    double t = (k - 16) / 8.0;
    int gx = 6 + static_cast<int>(t * 70), gy = 1;
    fill_rect(img, gx - 3, gy, 7, 1, 95);
    fill_rect(img, 1, 6 + static_cast<int>(t * 40), 1, 5, 95);
  }
  return img;
}

// A sprite with text on a transparent ground: the first line large, the others smaller, each
// line as large as fits in 300 pixels.
IndexedImage text_image(const std::vector<std::string>& lines) {
  std::vector<int> scales;
  int width = 0, height = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    int scale = i == 0 ? 4 : 2;
    while (scale > 1 && text_width(lines[i], scale) + scale > 300) --scale;
    scales.push_back(scale);
    width = std::max(width, text_width(lines[i], scale) + scale);
    height += (kFontHeight + 3) * scale;
  }
  IndexedImage img(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  int y = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    draw_text_centred(img, width / 2, y, lines[i], scales[i], i == 0 ? kText : kTextSecond, kTextShadow);
    y += (kFontHeight + 3) * scales[i];
  }
  return img;
}

Bytes sheet_of_texts(const std::vector<std::vector<std::string>>& texts) {
  PkscOptions sprite;
  sprite.transparent = 0;
  std::vector<Bytes> images;
  images.reserve(texts.size());
  for (const auto& t : texts) images.push_back(encode_pksc(text_image(t), sprite));
  return build_sprite_sheet(images);
}

IndexedImage painting() {
  IndexedImage img(168, 112);
  fill_rect(img, 0, 0, 168, 100, 176);
  for (int i = 0; i < 6; ++i)
    frame_rect(img, i, i, 168 - 2 * i, 100 - 2 * i, 1,
               static_cast<uint8_t>(177 + (i < 3 ? i * 2 : 10 - i * 2)));
  for (int y = 6; y < 56; ++y) fill_rect(img, 6, y, 156, 1, static_cast<uint8_t>(128 + (y - 6) * 15 / 50));
  fill_circle(img, 120, 40, 10, 184);
  for (int y = 56; y < 94; ++y) fill_rect(img, 6, y, 156, 1, static_cast<uint8_t>(144 + (y - 56) * 15 / 38));
  for (int x = 6; x < 80; ++x) {
    int top = 44 + static_cast<int>(6 * std::sin(x * 0.09));
    for (int y = top; y < 60; ++y) plot(img, x, y, static_cast<uint8_t>(160 + (y - top)));
  }
  for (int y = 60; y < 92; y += 3)
    fill_rect(img, 112 + (y % 5), y, 16 - (y - 60) / 3, 1, 184);  // the sun on the water
  fill_rect(img, 40, 76, 30, 4, 176);                             // a boat
  fill_rect(img, 54, 58, 2, 18, 176);
  draw_text_centred(img, 84, 103, "DER HAFEN BEI NACHT", 1, kText, kTextShadow);
  return img;
}

}  // namespace

Bytes corner_ornament() {
  PkscOptions sprite;
  sprite.transparent = 0;
  std::vector<Bytes> frames;
  frames.reserve(kPassFrames);
  // Each frame is drawn whole over a fresh copy of the backdrop, so none is a delta.
  for (int k = 0; k < kPassFrames; ++k) frames.push_back(encode_pksc(ornament_frame(k), sprite));
  return build_ani(credits_palette(), frames);
}

Bytes backdrop() {
  std::vector<IndexedImage> frames;
  frames.reserve(kPassFrames);
  for (int k = 0; k < kPassFrames; ++k) frames.push_back(backdrop_frame(k));
  return delta_ani(credits_palette(), frames);
}

Bytes showcase_sheet_lbs() {
  return sheet_of_texts({{"DEMN\x8E"
                          "CHST",
                          "NEUE ABENTEUER", "IM REICH VON ZOLK"},
                         {"BALD", "IN IHREM", "COMPUTERLADEN"}});
}

Bytes showcase_sheet_adg() {
  PkscOptions sprite;
  sprite.transparent = 0;
  return build_sprite_sheet({encode_pksc(painting(), sprite)});
}

Bytes credits_sheet_txt() {
  return sheet_of_texts({
      {"ZOLK", "EIN TITELVORSPANN"},
      {"IDEE", "UND PROGRAMM", "DAS ZOLK-TEAM"},
      {"BILD 2", "WIRD NIE GEZEIGT"},
      {"GRAFIK", "JEDES BILD", "AUS FORMELN GEMALT"},
      {"BILD 4", "WIRD NIE GEZEIGT"},
      {"MUSIK", "UND SPRACHE", "FM-SYNTHESE"},
      {"DANKE", "F\x9ARS ZUSCHAUEN!"},
  });
}

Bytes credits_sheet_crd() {
  return sheet_of_texts({{"GETESTET", "MIT VIELEN",
                          "KLEINEN PR\x9A"
                          "FUNGEN"},
                         {"DER PC", "IST VIRTUELL", "UND SELBST GEBAUT"}});
}

}  // namespace media::demo
