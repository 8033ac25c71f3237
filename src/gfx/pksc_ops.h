// Pieces shared by the PKSC decoders (decode_frame, draw_sprite): the opcode classes, the
// stream reader that never runs past the bytes it was given, and the pixel writers that
// never write outside the 64000 bytes of the destination.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "gfx/block_ops.h"
#include "gfx/keep_mask.h"

namespace zolk::pksc {

inline constexpr uint16_t kRowBytes = 320;
inline constexpr uint16_t kDestBytes = 64000;
inline constexpr uint16_t kLongRunBase = 80;

// Opcode classes: 00h..0Fh are their own class; the short forms get three more.
enum OpClass : uint8_t {
  kLongCopy = 0x00,
  kLongFill = 0x01,
  kLongSkip = 0x02,
  kRow8 = 0x03,
  kRow16 = 0x04,
  kStepOver = 0x07,
  kEnd = 0x08,
  kShortCopy = 0x10,
  kShortFill = 0x11,
  kShortSkip = 0x12,
};

constexpr std::array<uint8_t, 256> make_op_classes() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) {
    if (op < 0x10) t[op] = static_cast<uint8_t>(op);
    else if (op < 0x60) t[op] = kShortCopy;
    else if (op < 0xB0) t[op] = kShortFill;
    else t[op] = kShortSkip;
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kOpClasses = make_op_classes();

// Pixel counts of the short forms: 1..80.
constexpr uint16_t short_copy_count(uint8_t op) { return static_cast<uint16_t>(op - 0x0F); }
constexpr uint16_t short_fill_count(uint8_t op) { return static_cast<uint16_t>(op - 0x5F); }
constexpr uint16_t short_skip_count(uint8_t op) { return static_cast<uint16_t>(op - 0xAF); }

// The image's bytes from its far pointer to the end of that pointer's segment: a valid image
// lies wholly inside, and reading stops at the end instead of wrapping to offset 0.
struct Stream {
  const uint8_t* bytes;
  uint32_t pos;
  uint32_t end;

  bool more() const { return pos < end; }
  bool has(uint32_t n) const { return end - pos >= n; }  // only while pos <= end
  uint8_t next() { return bytes[pos++]; }
  uint16_t next16() {
    uint16_t v = static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
    pos += 2;
    return v;
  }
};

// The one opcode dispatch of the decoders: reads opcodes and their operands from `s` and
// hands each run to the decoder's handlers, which return false to end the image (a run past
// the stream's end, the last row drawn):
//   copy(n)  n literal pixels at s.pos (the handler checks and steps over them)
//   fill(n)  n pixels of the byte at s.pos (the handler checks and reads it)
//   skip(n)  n transparent pixels
//   row(k)   a row opcode whose length operand takes k bytes at s.pos (1 or 2)
// Step-over and end opcodes are handled here; opcodes 05h, 06h and 09h..0Fh do nothing.
template <class Copy, class Fill, class Skip, class Row>
inline void run_opcodes(Stream& s, Copy& copy, Fill& fill, Skip& skip, Row& row) {
  while (s.more()) {
    const uint8_t op = s.next();
    switch (kOpClasses[op]) {
      case kShortCopy:
        if (!copy(short_copy_count(op))) return;
        break;
      case kShortFill:
        if (!fill(short_fill_count(op))) return;
        break;
      case kShortSkip:
        skip(short_skip_count(op));
        break;
      case kLongCopy:
        if (!s.has(1) || !copy(s.next() + kLongRunBase)) return;
        break;
      case kLongFill:
        if (!s.has(1) || !fill(s.next() + kLongRunBase)) return;
        break;
      case kLongSkip:
        if (!s.has(1)) return;
        skip(s.next() + kLongRunBase);
        break;
      case kRow8:
        if (!row(1u)) return;
        break;
      case kRow16:
        if (!row(2u)) return;
        break;
      case kStepOver:
        if (!s.has(1)) return;
        s.pos += s.next();
        break;
      case kEnd:
        return;
      default:
        break;
    }
  }
}

inline bool has_magic(const Stream& s) {
  return s.end >= 4 && s.bytes[0] == 'P' && s.bytes[1] == 'K' && s.bytes[2] == 'S' && s.bytes[3] == 'C';
}

// Drawing direction: rightward, or leftward when mirrored. Positions are 16-bit offsets.
template <bool kMirror>
constexpr uint16_t advance(uint16_t w, uint32_t n) {
  return static_cast<uint16_t>(kMirror ? w - n : w + n);
}

// Pixel i of a run goes to w + i (w - i mirrored), 16-bit; only offsets below 64000 are
// written. The whole run is one block move or fill whenever it lies inside the destination.
template <bool kMirror>
inline void put_copy(uint8_t* dest, uint16_t w, const uint8_t* src, uint32_t n) {
  if constexpr (!kMirror) {
    if (uint32_t{w} + n <= kDestBytes) {
      move_run(dest + w, src, n);
      return;
    }
  } else {
    if (w < kDestBytes && uint32_t{w} + 1 >= n) {
      move_run_reversed(dest + w + 1 - n, src, n);
      return;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t o = advance<kMirror>(w, i);
    if (o < kDestBytes) dest[o] = src[i];
  }
}

template <bool kMirror>
inline void put_fill(uint8_t* dest, uint16_t w, uint8_t v, uint32_t n) {
  if constexpr (!kMirror) {
    if (uint32_t{w} + n <= kDestBytes) {
      fill_run(dest + w, v, n);
      return;
    }
  } else {
    if (w < kDestBytes && uint32_t{w} + 1 >= n) {
      fill_run(dest + w + 1 - n, v, n);
      return;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t o = advance<kMirror>(w, i);
    if (o < kDestBytes) dest[o] = v;
  }
}

inline void put_pixel(uint8_t* dest, uint16_t w, uint8_t v) {
  if (w < kDestBytes) dest[w] = v;
}

// The reduction a/b with its mask; the counters that index it run modulo b.
struct Reduction {
  uint16_t a;
  uint16_t b;
  KeepMask keep;
  // Per phase: how many dropped entries come before the next kept one (0 when it is kept).
  std::array<uint8_t, kMaxReducedDenominator> gap;
  // kept_before[i]: kept entries among phases 0 .. i - 1.
  std::array<uint8_t, kMaxReducedDenominator + 1> kept_before;

  bool kept(uint16_t phase) const { return keep[phase] != 0; }
  uint16_t next(uint16_t phase) const { return static_cast<uint16_t>(phase + 1 == b ? 0 : phase + 1); }
  // Kept columns among n starting at *phase: a per whole period, the rest from the counts
  // per phase; advances *phase.
  uint32_t count_kept(uint16_t* phase, uint32_t n) const {
    const uint32_t from = *phase;
    const uint32_t to = from + n % b;
    uint32_t kept_n = (n / b) * a;
    if (to <= b) {
      kept_n += static_cast<uint32_t>(kept_before[to] - kept_before[from]);
      *phase = static_cast<uint16_t>(to == b ? 0 : to);
    } else {
      kept_n += static_cast<uint32_t>(a - kept_before[from] + kept_before[to - b]);
      *phase = static_cast<uint16_t>(to - b);
    }
    return kept_n;
  }
};

// Reduces |num| / |den| < 1 to lowest terms and builds the mask; false when the reduced
// denominator is above 200 (nothing is drawn then).
inline bool make_reduction(Reduction& red, uint16_t num, uint16_t den) {
  uint16_t g = gcd_u16(num, den);
  red.a = static_cast<uint16_t>(num / g);
  red.b = static_cast<uint16_t>(den / g);
  if (red.b > kMaxReducedDenominator) return false;
  build_keep_mask(red.keep, red.a, red.b);
  red.kept_before[0] = 0;
  for (uint16_t ph = 0; ph < red.b; ++ph)
    red.kept_before[ph + 1] = static_cast<uint8_t>(red.kept_before[ph] + (red.keep[ph] ? 1 : 0));
  // Walk the period backwards from a kept phase, so that every phase's successor is known.
  uint16_t kept = 0;
  while (!red.keep[kept]) ++kept;
  red.gap[kept] = 0;
  for (uint16_t step = 1; step < red.b; ++step) {
    const auto ph = static_cast<uint16_t>((kept + red.b - step) % red.b);
    red.gap[ph] = red.keep[ph] ? 0 : static_cast<uint8_t>(1 + red.gap[red.next(ph)]);
  }
  return true;
}

inline uint16_t magnitude(int16_t v) { return static_cast<uint16_t>(v < 0 ? -int32_t{v} : int32_t{v}); }

}  // namespace zolk::pksc
