// What the display shows, as a PNG picture: graphics frames at 320 x 200 in the DAC's colours,
// text frames at 640 x 400 in the CP437 font.
#pragma once

#include <string>
#include <vector>

#include "pc/vga.h"

namespace tools {

bool write_frame_png(const std::string& path, const pc::Frame& frame, std::string* error = nullptr);

// A contact sheet: the frames side by side, `columns` to a row, each drawn at 320 x 200 (text
// frames scaled down by two), with a dark gap between them; at most kMaxSheetFrames of them
// (4 to a row, a picture of 1300 x 13060 pixels), so a sheet stays a picture one can open.
inline constexpr size_t kMaxSheetFrames = 256;
bool write_contact_sheet(const std::string& path, const std::vector<pc::Frame>& frames, int columns,
                         std::string* error = nullptr);

}  // namespace tools
