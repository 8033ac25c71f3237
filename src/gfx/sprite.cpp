#include "gfx/sprite.h"

#include <algorithm>

#include "gfx/pksc_ops.h"

namespace zolk {

namespace {

using namespace pksc;

// The clipping state of one call, in drawn-position pixels and rows (16-bit as stored).
struct Clip {
  int16_t width_left;
  int16_t width_reset;
  int16_t left_skip;
  int16_t left_reset;
  int16_t top_skip;
  int16_t rows_left;
};

// Full size: the clip is applied once per run.
template <bool kMirror>
void clipped_unscaled_loop(Stream s, uint8_t* dest, uint16_t w, uint16_t r, uint16_t row_step, Clip c) {
  // Splits a run of n drawn pixels into the part left of the rectangle, the part inside
  // (returned, with its first pixel's index in the run) and the rest; moves w over the
  // first two parts.
  struct Part {
    uint32_t first;
    uint32_t count;
  };
  auto clip_run = [&](uint32_t n) -> Part {
    uint32_t first = 0;
    if (c.left_skip > 0) {
      const auto ls = static_cast<uint32_t>(c.left_skip);
      if (ls >= n) {
        c.left_skip = static_cast<int16_t>(ls - n);
        w = advance<kMirror>(w, n);
        return {n, 0};
      }
      w = advance<kMirror>(w, ls);
      first = ls;
      c.left_skip = 0;
    }
    const uint32_t count = std::min(n - first, static_cast<uint32_t>(c.width_left));
    c.width_left = static_cast<int16_t>(c.width_left - count);
    return {first, count};
  };
  auto copy = [&](uint32_t n) {
    if (!s.has(n)) return false;
    if (c.width_left != 0) {
      Part part = clip_run(n);
      put_copy<kMirror>(dest, w, s.bytes + s.pos + part.first, part.count);
      w = advance<kMirror>(w, part.count);
    }
    s.pos += n;
    return true;
  };
  auto fill = [&](uint32_t n) {
    if (!s.has(1)) return false;
    const uint8_t v = s.next();
    if (c.width_left != 0) {
      Part part = clip_run(n);
      put_fill<kMirror>(dest, w, v, part.count);
      w = advance<kMirror>(w, part.count);
    }
    return true;
  };
  auto skip = [&](uint32_t n) {
    if (c.width_left == 0) return;
    Part part = clip_run(n);
    w = advance<kMirror>(w, part.count);
  };
  auto row = [&](uint32_t operand_bytes) {
    c.width_left = c.top_skip > 0 ? 0 : c.width_reset;  // a row above draws nothing
    c.left_skip = c.left_reset;
    r = static_cast<uint16_t>(r + row_step);
    w = r;
    if (c.top_skip > 0) {
      --c.top_skip;
      if (!s.has(operand_bytes)) return false;
      const uint32_t length = operand_bytes == 1 ? s.next() : s.next16();
      s.pos += length;
    } else {
      if (--c.rows_left == 0) return false;
      s.pos += operand_bytes;
    }
    return true;
  };
  run_opcodes(s, copy, fill, skip, row);
}

// Reduced: every source pixel is tested against the keep mask and the clip in turn.
template <bool kMirror>
void clipped_scaled_loop(Stream s, uint8_t* dest, uint16_t w, uint16_t r, uint16_t row_step, Clip c,
                         const Reduction& red) {
  uint16_t row_n = 0, col = 0;  // counters modulo b
  // Passes one source pixel through the mask and the clip; true when it is to be written at
  // w (the caller writes, then calls drawn()).
  auto visible = [&]() {
    const bool kept = red.kept(col);
    col = red.next(col);
    if (!kept) return false;
    if (c.left_skip > 0) {
      w = advance<kMirror>(w, 1);
      --c.left_skip;
      return false;
    }
    return true;
  };
  auto drawn = [&]() {
    w = advance<kMirror>(w, 1);
    --c.width_left;
  };
  auto copy = [&](uint32_t n) {
    if (!s.has(n)) return false;
    for (uint32_t i = 0; i < n && c.width_left != 0; ++i) {
      if (!visible()) continue;
      put_pixel(dest, w, s.bytes[s.pos + i]);
      drawn();
    }
    s.pos += n;
    return true;
  };
  auto fill = [&](uint32_t n) {
    if (!s.has(1)) return false;
    const uint8_t v = s.next();
    for (uint32_t i = 0; i < n && c.width_left != 0; ++i) {
      if (!visible()) continue;
      put_pixel(dest, w, v);
      drawn();
    }
    return true;
  };
  auto skip = [&](uint32_t n) {
    for (uint32_t i = 0; i < n && c.width_left != 0; ++i)
      if (visible()) drawn();
  };
  auto row = [&](uint32_t operand_bytes) {
    c.width_left = c.width_reset;
    c.left_skip = c.left_reset;
    const bool kept = red.kept(row_n);
    row_n = red.next(row_n);
    col = 0;
    const bool hidden = c.top_skip > 0;     // still above the rectangle
    if (hidden || !kept) c.width_left = 0;  // runs there draw nothing
    if (kept && hidden) --c.top_skip;
    if (kept && !hidden && --c.rows_left == 0) return false;
    if (kept) {
      r = static_cast<uint16_t>(r + row_step);
      w = r;
    }
    if (kept && !hidden) {
      s.pos += operand_bytes;
    } else {
      if (!s.has(operand_bytes)) return false;
      const uint32_t length = operand_bytes == 1 ? s.next() : s.next16();
      s.pos += length;
    }
    return true;
  };
  run_opcodes(s, copy, fill, skip, row);
}

}  // namespace

void draw_sprite(pc::Memory& m, pc::FarPtr image, uint16_t x, uint16_t y, int16_t scale_num,
                 int16_t scale_den, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom,
                 uint16_t dest_segment) {
  const uint16_t num0 = magnitude(scale_num);
  const uint16_t den0 = magnitude(scale_den);
  // A reduced image's first kept row lands one row further; clip from there.
  if (num0 != den0) y = static_cast<uint16_t>(scale_num < 0 ? y - 1 : y + 1);
  const auto p0 = static_cast<uint16_t>(y * kRowBytes + x);
  const uint32_t window = 0x10000u - image.off;
  Stream s{m.host(image.linear(), window), 4, window};
  if (!has_magic(s) || scale_num == 0 || scale_den == 0) return;

  const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
  Clip c{};
  c.width_left = c.width_reset = static_cast<int16_t>(right - left + 1);
  c.rows_left = static_cast<int16_t>(bottom - top + 2);
  const bool flip = scale_num < 0;
  const bool mirror = scale_den < 0;
  c.top_skip =
      static_cast<int16_t>(flip ? sy - static_cast<int16_t>(bottom) : static_cast<int16_t>(top) - sy);
  const auto row_step = static_cast<uint16_t>(flip ? -kRowBytes : kRowBytes);
  const auto r = static_cast<uint16_t>(p0 - row_step);
  if (c.top_skip < 0) {
    c.rows_left = static_cast<int16_t>(c.rows_left + c.top_skip);
    c.top_skip = 0;
  }
  c.left_skip =
      static_cast<int16_t>(mirror ? sx - static_cast<int16_t>(right) : static_cast<int16_t>(left) - sx);
  if (c.left_skip < 0) {
    c.width_left = static_cast<int16_t>(c.width_left + c.left_skip);
    c.width_reset = static_cast<int16_t>(c.width_reset + c.left_skip);
    c.left_skip = 0;
  }
  c.left_reset = c.left_skip;
  if (c.width_left <= 0 || c.rows_left <= 0) return;  // wholly outside

  uint8_t* dest = m.host(uint32_t{dest_segment} << 4, 0x10000);
  c.width_left = 0;  // runs before the first row opcode lie on no admitted row
  if (num0 == den0) {
    if (mirror) clipped_unscaled_loop<true>(s, dest, p0, r, row_step, c);
    else clipped_unscaled_loop<false>(s, dest, p0, r, row_step, c);
    return;
  }
  if (num0 > den0) return;
  Reduction red;
  if (!make_reduction(red, num0, den0)) return;
  if (mirror) clipped_scaled_loop<true>(s, dest, p0, r, row_step, c, red);
  else clipped_scaled_loop<false>(s, dest, p0, r, row_step, c, red);
}

}  // namespace zolk
