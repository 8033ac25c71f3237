// What the window draws over the picture to study the run: the scene bar (Tab) along the
// picture's bottom, with the scenes marked and where the run is, and the overlay (I) at its top:
// the retrace and time, the scene's name, music on or off, the pointer and the hot spot under
// it, and the 256 DAC colours as swatches, the cycling ones framed.
//
// Both are drawn into a copy of the frame: in mode 13h with three DAC entries the picture does
// not use (outside the drawn areas) set to the overlay's colours, else the darkest and the
// brightest it has; in a text mode as characters in the top and bottom rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/timeline.h"
#include "pc/vga.h"

namespace host::sdl {

struct StudyInfo {
  uint64_t retrace = 0;
  std::string scene;
  std::optional<bool> music_on;  // nothing before the program has read its settings
  int16_t pointer_x = 0, pointer_y = 0;
  std::string hot_spot;  // "" when none
  std::array<bool, 256> cycling{};
};

struct SceneBar {
  std::vector<Scene> scenes;
  uint64_t retraces = 1;  // the length the bar spans
};

// Rows of the picture (mode 13h) the bar takes.
inline constexpr int kBarTop = 186;

// Draws the overlay and/or the bar into `frame`.
void draw_study_view(pc::Frame& frame, const StudyInfo& info, bool overlay, const SceneBar* bar);

// The retrace a click at picture pixel (x, y) (320 x 200) seeks to, when it is on the bar.
std::optional<uint64_t> bar_click(const SceneBar& bar, double x, double y);

}  // namespace host::sdl
