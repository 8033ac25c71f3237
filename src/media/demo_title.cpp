// The title screen's media: the picture with its three buttons, and the pointer images.
#include <cmath>

#include "media/demo_art.h"
#include "media/demo_scenes.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"

namespace media::demo {

namespace {

// The grey ramps the program puts at 248..255 over every title palette: the pointers use them.
constexpr uint8_t kBlack = 248, kLight = 250, kWhite = 251;

struct Button {
  int x0, x1;  // the hot-spot's columns, inclusive
  const char* label;
};
// Both rows are inclusive, so a button is 28 rows high. Its first eight rows, 136 to 143, lie over
// the logo band.
constexpr int kButtonTop = 136, kButtonBottom = 163;
// Each button is 80 columns wide (143 - 64 + 1), with five columns between neighbours.
constexpr Button kButtons[] = {{64, 143, "ABSPANN"}, {149, 228, "VORSCHAU"}, {234, 313, "GALERIE"}};

void draw_button(IndexedImage& img, const Button& b) {
  const int w = b.x1 - b.x0 + 1, h = kButtonBottom - kButtonTop + 1;
  // The face steps down from entry 108 in the top row to 103 in the bottom one, where 27 * 6 / 28
  // gives 5.
  for (int y = 0; y < h; ++y)
    fill_rect(img, b.x0, kButtonTop + y, w, 1, static_cast<uint8_t>(108 - y * 6 / h));
  frame_rect(img, b.x0, kButtonTop, w, h, 1, 96);
  fill_rect(img, b.x0 + 1, kButtonTop + 1, w - 2, 1, 111);  // lit top edge
  fill_rect(img, b.x0 + 1, kButtonTop + 1, 1, h - 2, 111);
  // Drawn after the lit edges, so entry 98 wins in the two corners they share, top right and
  // bottom left.
  fill_rect(img, b.x0 + 1, kButtonBottom - 1, w - 2, 1, 98);
  fill_rect(img, b.x1 - 1, kButtonTop + 1, 1, h - 2, 98);
  draw_text_centred(img, b.x0 + w / 2, kButtonTop + 10, b.label, 1, 112, 113);
}

IndexedImage arrow_pointer() {
  // These rows hold ten characters, and the loop stops at each string's terminating zero, so
  // columns 10 to 15 are never written.
  static const char* kRows[] = {
      "#.........", "##........", "#W#.......", "#WW#......", "#WWW#.....", "#WWWW#....",
      "#WWWWW#...", "#WWWWWW#..", "#WWWWWWW#.", "#WWWWW####", "#WW#WW#...", "#W#.#WW#..",
      "##..#WW#..", "#....#WW#.", ".....#WW#.", "......##..",
  };
  IndexedImage img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; kRows[y][x]; ++x)
      if (kRows[y][x] != '.') img.at(x, y) = kRows[y][x] == '#' ? kBlack : kWhite;
  return img;
}

// Hands, centred in 16 x 16 (drawn 8 up and left of the pointer): 1 points, 2 grips.
IndexedImage hand_pointer(bool gripping) {
  // Every row needs its full 16 characters, since the loop reads 16 columns without looking for
  // the end of the string.
  static const char* kPointing[] = {
      "......##........", ".....#WW#.......", ".....#WW#.......", ".....#WW#.......",
      ".....#WW###.....", ".....#WW#WW##...", "..##.#WW#WW#W#..", ".#WW##WWWWWWWW#.",
      ".#WWW#WWWWWWWW#.", "..#WWWWWWWWWWW#.", "..#WWWWWWWWWWW#.", "...#WWWWWWWWW#..",
      "...#WWWWWWWWW#..", "....#WWWWWWW#...", "....#WWWWWWW#...", "....#########...",
  };
  static const char* kGripping[] = {
      "................", "................", "................", "....##.##.##....",
      "...#WW#WW#WW##..", "...#WW#WW#WW#W#.", ".##.#WWWWWWW#W#.", "#WW##WWWWWWWWW#.",
      "#WWW#WWWWWWWWW#.", ".#WWWWWWWWWWWW#.", ".#WWWWWWWWWWWW#.", "..#WWWWWWWWWW#..",
      "..#WWWWWWWWWW#..", "...#WWWWWWWW#...", "...#WWWWWWWW#...", "...##########...",
  };
  const char** rows = gripping ? kGripping : kPointing;
  IndexedImage img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      char c = rows[y][x];
      // Inner pixels whose x + y is a multiple of 7 take kLight, giving diagonal flecks: in the
      // pointing hand (6, 1) is kLight and (7, 1) is kWhite.
      if (c != '.') img.at(x, y) = c == '#' ? kBlack : (x + y) % 7 == 0 ? kLight : kWhite;
    }
  return img;
}

}  // namespace

Bytes title_picture() {
  IndexedImage img(320, 200);
  // Four bands of eight rows: rows 0 to 7 take entry 1, rows 24 to 31 entry 4.
  for (int y = 0; y < 32; ++y) fill_rect(img, 0, y, 320, 1, static_cast<uint8_t>(1 + y * 4 / 32));
  blit(img, logo_frame(kLogoFrames - 1), 0, 32);  // the picture takes over from v2intro5's end
  for (int x = 0; x < 320; ++x) {                 // hills below the buttons
    // The sines add at most 8 either way, so the crest stays within rows 158 to 174 and the fill
    // from row 144 down to it always has a positive height.
    int top = 166 + static_cast<int>(5 * std::sin(x * 0.03) + 3 * std::sin(x * 0.11));
    fill_rect(img, x, 144, 1, top - 144, 40);
    // One entry further every two rows, from 80 at the crest; the cap of 95 is reached 30 rows
    // down.
    for (int y = top; y < 200; ++y) plot(img, x, y, static_cast<uint8_t>(80 + std::min(15, (y - top) / 2)));
  }
  // The buttons overlap both the logo band and the ground below it, so they must be drawn after
  // them.
  for (const Button& b : kButtons) draw_button(img, b);
  draw_text_centred(img, 160, 186, "M: MUSIK AN/AUS   ESC: ABSPANN", 1, 112, 113);
  DacPalette palette = title_palette();
  // The program puts its grey ramps at 248..255 and black at 0 over this palette.
  static const uint8_t kGreyRamps[8] = {0, 27, 45, 63, 0, 21, 42, 63};
  for (int i = 0; i < 8; ++i) set_colour(palette, 248 + i, kGreyRamps[i], kGreyRamps[i], kGreyRamps[i]);
  return encode_pic(img, palette);
}

Bytes pointer_sheet() {
  PkscOptions sprite;
  // Entry 0 is see-through, so the pointers' black outline uses entry 248 instead.
  sprite.transparent = 0;
  return build_sprite_sheet({encode_pksc(arrow_pointer(), sprite), encode_pksc(hand_pointer(false), sprite),
                             encode_pksc(hand_pointer(true), sprite)});
}

}  // namespace media::demo
