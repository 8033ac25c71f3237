/*
 * Turns captured frames into RGB pixels with render_frame and writes them as PNG, one frame to a
 * picture or many on a sheet. Both functions return false on failure and put the reason into error
 * where the caller gave one.
 */
#include "tools/frame_png.h"

#include <algorithm>

#include "host/frame_image.h"
#include "media/rgb_png.h"

namespace tools {

using host::Image;
using host::render_frame;

namespace {
constexpr int kCellWidth = 320, kCellHeight = 200, kGap = 4;
constexpr uint32_t kGapColour = 0x202020;
}  // namespace

bool write_frame_png(const std::string& path, const pc::Frame& frame, std::string* error) {
  Image image;
  render_frame(frame, image);
  return media::write_rgb_png(path, image.width, image.height, image.pixels, error);
}

bool write_contact_sheet(const std::string& path, const std::vector<pc::Frame>& frames, int columns,
                         std::string* error) {
  if (frames.empty() || columns < 1) {
    if (error) *error = "no frames for a contact sheet";
    return false;
  }
  if (frames.size() > kMaxSheetFrames) {
    if (error) *error = "more than " + std::to_string(kMaxSheetFrames) + " frames for a contact sheet";
    return false;
  }
  // Fewer frames than columns make a narrower sheet instead of empty cells: 2 frames at 4 columns
  // give 2 columns.
  columns = std::min<int>(columns, static_cast<int>(frames.size()));
  // Rounds up for a last row that is not full. 5 frames at 4 columns make 2 rows, and with a gap
  // on every side of each cell a sheet of 1300 x 412.
  const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  const int width = columns * kCellWidth + (columns + 1) * kGap;
  const int height = rows * kCellHeight + (rows + 1) * kGap;
  // The whole sheet starts in the gap's colour, so gaps and unused cells need no drawing.
  std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, kGapColour);
  Image image;
  for (size_t i = 0; i < frames.size(); ++i) {
    render_frame(frames[i], image);
    const int step = image.width / kCellWidth;  // 1 for graphics, 2 for text frames
    // Frame 5 at 4 columns is in column 1 of row 1, with its corner at (328, 208).
    const int x0 = kGap + static_cast<int>(i % columns) * (kCellWidth + kGap);
    const int y0 = kGap + static_cast<int>(i / columns) * (kCellHeight + kGap);
    // A text frame gives every second pixel of every second row; nothing is averaged.
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x)
        sheet[static_cast<size_t>(y0 + y) * width + x0 + x] = image.at(x * step, y * step);
  }
  return media::write_rgb_png(path, width, height, sheet, error);
}

}  // namespace tools
