/*
 * Turns a displayed frame into colour indices plus a table, either by copying the pixels with all
 * 256 DAC colours or by drawing text and numbering its colours in order of first appearance.
 */
#include "host/indexed_frame.h"

#include <algorithm>
#include <stdexcept>

namespace host {

void FrameIndexer::index(const pc::Frame& frame, IndexedFrame& out) {
  if (!frame.text) {
    out.width = 320;
    out.height = 200;
    out.index.assign(frame.pixels.begin(), frame.pixels.end());
    for (int i = 0; i < 256; ++i) out.rgb[i] = dac_colour(frame.dac, static_cast<uint8_t>(i));
    out.colours = 256;
    return;
  }
  render_frame(frame, text_);
  out.width = text_.width;
  out.height = text_.height;
  out.index.resize(text_.pixels.size());
  out.colours = 0;
  // Text uses a handful of colours; runs of one colour are the rule, so the last hit is kept.
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  for (size_t i = 0; i < text_.pixels.size(); ++i) {
    const uint32_t c = text_.pixels[i];
    if (c != last) {
      // Only entries in use are searched; those past colours may be left from an earlier frame.
      const auto end = out.rgb.begin() + out.colours;
      auto it = std::find(out.rgb.begin(), end, c);
      if (it == end) {
        if (out.colours == 256) throw std::logic_error("a text frame with more than 256 colours");
        out.rgb[out.colours++] = c;
      }
      last = c;
      // After a miss, it still marks the old end, which is the slot just filled, so one
      // subtraction serves both cases.
      last_index = static_cast<uint8_t>(it - out.rgb.begin());
    }
    out.index[i] = last_index;
  }
}

// From 320 to 640, outputs 0 and 1 give 320/1280 and 960/1280, both 0, and output 2 gives
// 1600/1280 = 1.
std::vector<int> nearest_map(int source, int out_size) {
  std::vector<int> map(std::max(out_size, 0));
  for (int i = 0; i < out_size; ++i)
    map[i] = static_cast<int>((int64_t{2} * i + 1) * source / (int64_t{2} * out_size));
  return map;
}

}  // namespace host
