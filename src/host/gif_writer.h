// An animated GIF written as the pictures come: each image stores only the rectangle that
// changed since the picture before it, with a local colour table of exactly the colours in it
// (a picture of 256 indexed colours needs no dithering or quantisation), drawn over what was
// there (disposal "none"), looping forever. Each image's delay is the difference of its start
// and the next start, both rounded to hundredths of a second from the absolute time, so the
// rounding never adds up and the total is the recording's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/indexed_frame.h"

namespace host {

class GifWriter {
 public:
  // Receives the file's bytes in order, as they are made (a file, or memory).
  using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
  // A `width` x `height` GIF into `out`; the picture fills its 4:3 area as in the MP4, or,
  // with `as_is`, is stored pixel for pixel (the frames must then have the GIF's size).
  GifWriter(Sink out, int width, int height, bool as_is = false);
  // `frame` is shown from `start_s` (seconds from the start; increasing) until the next one.
  void push(const IndexedFrame& frame, double start_s);
  // Ends the last picture at `end_s` and completes the file.
  void finish(double end_s);

  uint64_t images() const { return images_; }

 private:
  void scale(const IndexedFrame& frame);
  void write_pending(int64_t end_cs);

  Sink out_;
  int width_, height_;
  bool as_is_;
  int source_w_ = 0, source_h_ = 0;
  std::vector<int> columns_, rows_;     // output column/row -> source column/row, -1 for the bars
  std::vector<uint32_t> shown_, next_;  // the canvas as shown, and the picture to come
  bool have_pending_ = false;
  int64_t pending_start_cs_ = 0;
  uint64_t images_ = 0;
  // The pending image: its rectangle, colour table and LZW-coded pixels.
  int px_ = 0, py_ = 0, pw_ = 0, ph_ = 0;
  std::vector<uint8_t> pending_;
};

// GIF's LZW coding of `pixels` (each below 1 << min_code_bits) as data sub-blocks, appended
// to `out` after the minimum code size byte and ending with the block terminator.
void gif_lzw(const uint8_t* pixels, size_t count, int min_code_bits, std::vector<uint8_t>& out);

}  // namespace host
