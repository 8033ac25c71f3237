/*
 * Encodes a run of indexed pictures as a GIF byte stream, handed piece by piece to a sink. The
 * constructor writes the header at once; each push then scales its picture into next_, compares
 * that with shown_ and codes the changed rectangle into pending_. A coded image is held back
 * because its delay precedes it in the file and is known once the next changed picture, or finish,
 * gives the end time. Later rectangles are measured against shown_, so it has to match what a
 * viewer has drawn so far.
 */
#include "host/gif_writer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/picture_rect.h"

namespace host {

namespace {

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

int64_t centiseconds(double s) { return std::llround(s * 100.0); }

// Bits so that 1 << bits entries hold `colours` (at least 1 bit, as GIF's tables need).
int table_bits(int colours) {
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  return bits;
}

// Packs variable-width codes LSB first into 255-byte sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Fewer than 8 bits are left over between calls, so a 12-bit code needs at most 19 of the 32.
  // Codes 4, 1 and 5 of 3 bits each gather to 332 in 9 bits: byte 0x4C goes out and a single 1 bit
  // stays.
  void put(uint32_t code, int bits) {
    acc_ |= code << fill_;
    fill_ += bits;
    while (fill_ >= 8) {
      byte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  void end() {
    if (fill_ > 0) byte(static_cast<uint8_t>(acc_));
    if (!block_.empty()) flush_block();
    out_.push_back(0);
  }

 private:
  void byte(uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) flush_block();
  }
  // The length stands before the bytes, so they are gathered until it is known. An empty block
  // must not be flushed: its length of 0 would read as the end of the data.
  void flush_block() {
    out_.push_back(static_cast<uint8_t>(block_.size()));
    out_.insert(out_.end(), block_.begin(), block_.end());
    block_.clear();
  }
  std::vector<uint8_t>& out_;
  std::vector<uint8_t> block_;
  uint32_t acc_ = 0;
  int fill_ = 0;
};

}  // namespace

void gif_lzw(const uint8_t* pixels, size_t count, int min_code_bits, std::vector<uint8_t>& out) {
  // GIF wants a code size of at least 2 even for two colours. With 2, clear is 4, stop is 5 and
  // the first string code is 6.
  min_code_bits = std::max(min_code_bits, 2);
  out.push_back(static_cast<uint8_t>(min_code_bits));
  const uint32_t clear = 1u << min_code_bits, stop = clear + 1;
  CodeWriter codes(out);
  // (prefix code << 8 | next pixel) -> code, open addressing.
  constexpr size_t kSlots = 8192;
  // Fewer than 4096 strings fill at most half the slots, so a probe ends at a match or an empty
  // slot. Keys stay within 20 bits and cannot equal the empty mark; values needs no clearing
  // because it is read after its key has matched.
  std::array<uint32_t, kSlots> keys;
  std::array<uint16_t, kSlots> values;
  int bits = min_code_bits + 1;
  uint32_t next_code = stop + 1;
  auto reset = [&] {
    keys.fill(0xFFFFFFFFu);
    bits = min_code_bits + 1;
    next_code = stop + 1;
  };
  reset();
  codes.put(clear, bits);
  if (count == 0) {
    codes.put(stop, bits);
    codes.end();
    return;
  }
  uint32_t prefix = pixels[0];
  for (size_t i = 1; i < count; ++i) {
    const uint32_t key = prefix << 8 | pixels[i];
    size_t slot = (key * 2654435761u) >> 19 & (kSlots - 1);
    while (keys[slot] != 0xFFFFFFFFu && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
    if (keys[slot] == key) {
      prefix = values[slot];
      continue;
    }
    // The longest string found so far goes out at the current width, before its extension is
    // entered. Starting from 2-bit pixels, entering codes 6 and 7 keeps the width at 3 bits, and
    // entering 8 raises it to 4.
    codes.put(prefix, bits);
    if (next_code < 4095) {  // as giflib, the last code stays free
      keys[slot] = key;
      values[slot] = static_cast<uint16_t>(next_code);
      // The decoder widens its codes once the code it adds reaches the next power of two.
      if (next_code == (1u << bits) && bits < 12) ++bits;
      ++next_code;
    } else {
      // The table is full. The clear code has to go out before reset narrows the width, and the
      // current pixel still starts the next string.
      codes.put(clear, bits);
      reset();
    }
    prefix = pixels[i];
  }
  codes.put(prefix, bits);
  codes.put(stop, bits);
  codes.end();
}

GifWriter::GifWriter(Sink out, int width, int height, bool as_is)
    : out_(std::move(out)), width_(width), height_(height), as_is_(as_is) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535)
    throw std::invalid_argument("a GIF is 1 .. 65535 pixels in each direction");
  shown_.assign(static_cast<size_t>(width) * height, 0);
  next_.assign(shown_.size(), 0);
  std::vector<uint8_t> head;
  const char* signature = "GIF89a";
  head.insert(head.end(), signature, signature + 6);
  put16(head, width);
  put16(head, height);
  head.push_back(0x70);  // no global colour table, 8 bits of colour resolution
  head.push_back(0);     // background
  head.push_back(0);     // square pixels
  // Looping forever: the NETSCAPE2.0 application extension with a count of 0.
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S', 'C', 'A', 'P',
                          'E',  '2',  '.',  '0', 0x03, 0x01, 0,   0,   0};
  head.insert(head.end(), loop, loop + sizeof loop);
  out_(head.data(), head.size());
}

void GifWriter::scale(const IndexedFrame& f) {
  if (f.width != source_w_ || f.height != source_h_) {
    source_w_ = f.width;
    source_h_ = f.height;
    const Rect area = as_is_ ? Rect{0, 0, width_, height_} : picture_rect(width_, height_);
    const std::vector<int> cols = nearest_map(f.width, area.w), rows = nearest_map(f.height, area.h);
    columns_.assign(width_, -1);
    rows_.assign(height_, -1);
    for (int x = 0; x < area.w; ++x) columns_[area.x + x] = cols[x];
    for (int y = 0; y < area.h; ++y) rows_[area.y + y] = rows[y];
  }
  for (int y = 0; y < height_; ++y) {
    uint32_t* dst = &next_[static_cast<size_t>(y) * width_];
    // Rows taken from the same source row are copied from the one above. Bar rows, marked -1,
    // match their neighbours too, so a bar is cleared once and then copied.
    if (y > 0 && rows_[y] == rows_[y - 1]) {
      std::memcpy(dst, dst - width_, width_ * sizeof(uint32_t));
      continue;
    }
    if (rows_[y] < 0) {
      std::fill(dst, dst + width_, 0u);
      continue;
    }
    const uint8_t* src = &f.index[static_cast<size_t>(rows_[y]) * f.width];
    for (int x = 0; x < width_; ++x) dst[x] = columns_[x] < 0 ? 0u : f.rgb[src[columns_[x]]];
  }
}

void GifWriter::push(const IndexedFrame& frame, double start_s) {
  scale(frame);
  // The rectangle that changed; all of the canvas for the first image.
  int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
  // images_ counts written images, so it is still 0 while the first one is pending; have_pending_
  // has to be tested as well.
  if (images_ == 0 && !have_pending_) {
    x0 = y0 = 0;
    x1 = width_ - 1;
    y1 = height_ - 1;
  } else {
    for (int y = 0; y < height_; ++y) {
      const uint32_t* a = &shown_[static_cast<size_t>(y) * width_];
      const uint32_t* b = &next_[static_cast<size_t>(y) * width_];
      if (std::memcmp(a, b, width_ * sizeof(uint32_t)) == 0) continue;
      int l = 0, r = width_ - 1;
      while (a[l] == b[l]) ++l;
      while (a[r] == b[r]) --r;
      x0 = std::min(x0, l);
      x1 = std::max(x1, r);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x1 < 0) return;  // nothing changed: the pending image stays longer
  }
  const int64_t start_cs = centiseconds(start_s);
  // This must run before pending_ is refilled below. Starts of 0.014 s and 0.043 s round to 1 and
  // 4, a delay of 3.
  if (have_pending_) write_pending(start_cs);

  // The new image: its exact colours, numbered in order of appearance.
  px_ = x0;
  py_ = y0;
  pw_ = x1 - x0 + 1;
  ph_ = y1 - y0 + 1;
  std::vector<uint32_t> colours;
  std::array<uint32_t, 512> keys;
  std::array<uint8_t, 512> values;
  keys.fill(0xFFFFFFFFu);  // not a 0x00RRGGBB value
  std::vector<uint8_t> pixels(static_cast<size_t>(pw_) * ph_);
  size_t at = 0;
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  for (int y = y0; y <= y1; ++y) {
    const uint32_t* row = &next_[static_cast<size_t>(y) * width_];
    for (int x = x0; x <= x1; ++x) {
      const uint32_t c = row[x];
      if (c != last) {
        // There are twice as many slots as colours allowed, so a probe ends. The shift leaves 9
        // bits, a slot from 0 to 511.
        size_t slot = (c * 2654435761u) >> 23;
        while (keys[slot] != 0xFFFFFFFFu && keys[slot] != c) slot = (slot + 1) & 511;
        if (keys[slot] != c) {
          if (colours.size() == 256) throw std::length_error("a GIF image needs more than 256 colours");
          keys[slot] = c;
          values[slot] = static_cast<uint8_t>(colours.size());
          colours.push_back(c);
        }
        last = c;
        last_index = values[slot];
      }
      pixels[at++] = last_index;
    }
    // Outside the rectangle shown_ and next_ already agree, so copying this part makes them equal.
    std::memcpy(&shown_[static_cast<size_t>(y) * width_ + x0], &row[x0], pw_ * sizeof(uint32_t));
  }
  const int bits = table_bits(static_cast<int>(colours.size()));
  pending_.clear();
  // Image descriptor with a local colour table of 1 << bits entries.
  pending_.push_back(0x2C);
  put16(pending_, px_);
  put16(pending_, py_);
  put16(pending_, pw_);
  put16(pending_, ph_);
  // The size field holds bits - 1: five colours give 0x82 and eight entries, the last three black.
  pending_.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));
  for (int i = 0; i < (1 << bits); ++i) {
    const uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
    pending_.push_back(static_cast<uint8_t>(c >> 16));
    pending_.push_back(static_cast<uint8_t>(c >> 8));
    pending_.push_back(static_cast<uint8_t>(c));
  }
  gif_lzw(pixels.data(), pixels.size(), bits, pending_);
  have_pending_ = true;
  pending_start_cs_ = start_cs;
}

void GifWriter::write_pending(int64_t end_cs) {
  // The field has 16 bits, so 65535 (655.35 s) is the longest delay, and an end before the start
  // gives 0.
  const int64_t delay = std::clamp<int64_t>(end_cs - pending_start_cs_, 0, 65535);
  // Graphic control extension: disposal "do not dispose", no transparency, the delay.
  const uint8_t control[] = {
      0x21, 0xF9, 0x04, 0x04, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8), 0, 0};
  out_(control, sizeof control);
  out_(pending_.data(), pending_.size());
  have_pending_ = false;
  ++images_;
}

void GifWriter::finish(double end_s) {
  // With no picture pushed, just the trailer follows the header.
  if (have_pending_) write_pending(centiseconds(end_s));
  const uint8_t trailer = 0x3B;
  out_(&trailer, 1);
}

}  // namespace host
