// A displayed frame as true-colour pixels: mode 13h as 320 x 200 in the DAC's colours, text
// modes as columns x 8 by rows x 16 with the CP437 font, the blinking cursor and blinking
// characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace host {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Blink timing in retraces: the cursor is on for 8 and off for 8, blinking characters are shown
// for 16 and hidden for 16.
inline constexpr uint64_t kCursorBlinkRetraces = 8;
inline constexpr uint64_t kCharBlinkRetraces = 16;

// The 8-bit colour of DAC entry `index` as 0x00RRGGBB.
uint32_t dac_colour(const pc::Palette768& dac, uint8_t index);

// Draws `frame` into `image` (resized as needed).
void render_frame(const pc::Frame& frame, Image& image);

// The frame hashes (pc::frame_hash) as `zolktool run --hashes` and `zolk --hashes` write them
// and the page reports them: 16 lower-case hex digits a line, the first retrace first.
std::string frame_hashes_text(const std::vector<uint64_t>& hashes);

// True when the two frames look the same on the screen (so the second need not be drawn again).
bool same_picture(const pc::Frame& a, const pc::Frame& b);

}  // namespace host
