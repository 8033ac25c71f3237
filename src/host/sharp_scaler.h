// Sharp scaling on the processor (the window's, and the video recordings'): the result of enlarging a picture by whole factors with
// nearest-pixel sampling and then smoothly to the final size, computed directly. Inside a source
// pixel the colour is pure; only where two source pixels meet is a seam of about one output pixel
// blended, so pixels look crisp and even at any size (320 x 200 at 4:3 needs 1.2 times as many rows
// as columns).
//
// A frame is scaled in two steps so that a window can lock only what changes: update() finds the
// source rows that changed since the last frame (pixels or colours) and widens just those to the
// output width, straight from the 8-bit pixels through the DAC (a row whose pixels stayed counts as
// changed only when it shows a colour that changed); write_rows() then writes the output rows that
// depend on them. Most frames of an animation change a few rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/frame_image.h"
#include "host/picture_rect.h"

namespace host {

// Sharp scaling: the whole-number factor the source is first enlarged by with nearest-pixel
// sampling (the rest is smoothed), for one axis.
int prescale_factor(int source, int destination);

class SharpScaler {
 public:
  // One output pixel along an axis: source pixels a and b, and b's weight 0..256.
  struct Tap {
    int a, b;
    uint32_t weight;
  };
  // The taps of `destination` output pixels taken from `source` pixels.
  static std::vector<Tap> taps(int source, int destination);

  // Output rows [first, end).
  struct Rows {
    int first = 0, end = 0;
    bool empty() const { return end <= first; }
  };
  using Columns = Rows;  // output columns [first, end)

  // Takes `frame` for an output of `width` x `height`; returns the output rows that differ from the
  // last frame's (all of them after a change of size or kind of frame, or after reset()).
  Rows update(const pc::Frame& frame, int width, int height);
  // Where the output changed in the last update: one rectangle per run of adjacent changed rows,
  // as wide as the columns changed in them, in order (update's result spans the first to the last;
  // the pixels outside them are as before).
  void changed_areas(std::vector<Rect>& areas) const;
  // Writes output rows `rows` (from update) to `out`, which points at the first of them.
  void write_rows(Rows rows, uint32_t* out, int pitch_pixels) const;
  // Writes `area` (from changed_areas) to `out`, which points at its top left pixel.
  void write_area(const Rect& area, uint32_t* out, int pitch_pixels) const;
  // Forgets the last frame: the next update returns every row.
  void reset() { valid_ = false; }

  // Scales a true-colour `image` to `width` x `height` into `out` (rows `pitch_pixels` apart).
  void scale(const Image& image, int width, int height, uint32_t* out, int pitch_pixels);

 private:
  // Sets the sizes; true when they changed.
  bool resize(int src_w, int src_h, int dst_w, int dst_h);
  // Widens output columns [first_column, end_column) of source row `row`.
  void widen_row(int row, const uint32_t* colours, int first_column, int end_column);
  Rows changed_output_rows() const;

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  std::vector<Tap> columns_, rows_;
  std::vector<uint16_t> column_weights_;  // each column's weight four times (once per channel)
  std::vector<uint32_t> wide_rows_;       // every source row at the output width
  std::vector<uint8_t> changed_;          // per source row: changed by the last update
  std::vector<Columns> changed_columns_;  // per source row: the output columns it changed
  std::vector<Columns> column_outputs_;   // per source column: the output columns that show it
  bool valid_ = false;
  bool text_ = false;
  std::array<uint8_t, 64000> last_pixels_{};
  std::array<uint32_t, 256> last_colours_{};
  Image text_image_, last_text_image_;
};

}  // namespace host
