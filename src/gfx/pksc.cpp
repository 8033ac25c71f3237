#include "gfx/pksc.h"

#include "gfx/pksc_ops.h"

namespace zolk {

namespace {

using namespace pksc;

// Full size: one table lookup and one block move or fill per run.
template <bool kMirror>
void unscaled_loop(Stream s, uint8_t* dest, uint16_t w, uint16_t r, uint16_t row_step) {
  auto copy = [&](uint32_t n) {
    if (!s.has(n)) return false;
    put_copy<kMirror>(dest, w, s.bytes + s.pos, n);
    s.pos += n;
    w = advance<kMirror>(w, n);
    return true;
  };
  auto fill = [&](uint32_t n) {
    if (!s.has(1)) return false;
    put_fill<kMirror>(dest, w, s.next(), n);
    w = advance<kMirror>(w, n);
    return true;
  };
  auto skip = [&](uint32_t n) { w = advance<kMirror>(w, n); };
  auto row = [&](uint32_t operand_bytes) {
    r = static_cast<uint16_t>(r + row_step);
    w = r;
    s.pos += operand_bytes;  // the row's length is not needed
    return true;
  };
  run_opcodes(s, copy, fill, skip, row);
}

// Reduced: each source pixel and row is drawn when the keep mask selects it; fills and
// skips count their kept columns per whole mask period.
template <bool kMirror>
void scaled_loop(Stream s, uint8_t* dest, uint16_t r, uint16_t row_step, const Reduction& red) {
  uint16_t w = r;
  uint16_t row_n = 0, col = 0;  // counters modulo b
  // A copy visits only its kept pixels, jumping over the dropped ones by the mask's gaps.
  auto copy = [&](uint32_t n) {
    if (!s.has(n)) return false;
    const uint8_t* src = s.bytes + s.pos;
    uint16_t ph = col;
    for (uint32_t i = red.gap[ph]; i < n; i += 1u + red.gap[ph]) {
      ph = static_cast<uint16_t>(ph + red.gap[ph]);
      if (ph >= red.b) ph = static_cast<uint16_t>(ph - red.b);
      put_pixel(dest, w, src[i]);
      w = advance<kMirror>(w, 1);
      ph = red.next(ph);
    }
    col = static_cast<uint16_t>((col + n) % red.b);
    s.pos += n;
    return true;
  };
  auto fill = [&](uint32_t n) {
    if (!s.has(1)) return false;
    const uint8_t v = s.next();
    const uint32_t kept = red.count_kept(&col, n);
    put_fill<kMirror>(dest, w, v, kept);
    w = advance<kMirror>(w, kept);
    return true;
  };
  auto skip = [&](uint32_t n) { w = advance<kMirror>(w, red.count_kept(&col, n)); };
  auto row = [&](uint32_t operand_bytes) {
    if (red.kept(row_n)) {
      r = static_cast<uint16_t>(r + row_step);
      w = r;
      s.pos += operand_bytes;
    } else {
      // A dropped row's data is stepped over by its length, never decoded.
      if (!s.has(operand_bytes)) return false;
      const uint32_t length = operand_bytes == 1 ? s.next() : s.next16();
      s.pos += length;
    }
    row_n = red.next(row_n);
    col = 0;
    return true;
  };
  run_opcodes(s, copy, fill, skip, row);
}

}  // namespace

void pksc_size(pc::Memory& m, pc::FarPtr image, pc::FarPtr width, pc::FarPtr height) {
  const bool ok = m.read8(image) == 'P' && m.read8(image + 1) == 'K' && m.read8(image + 2) == 'S' &&
      m.read8(image + 3) == 'C' && m.read8(image + 4) == 0x07;
  m.write16(width, ok ? m.read16(image + 6) : uint16_t{0xFFFF});
  m.write16(height, ok ? m.read16(image + 8) : uint16_t{0xFFFF});
}

void decode_frame(pc::Memory& m, pc::FarPtr image, uint16_t x, uint16_t y, int16_t scale_num,
                  int16_t scale_den, uint16_t dest_segment) {
  const auto p0 = static_cast<uint16_t>(y * kRowBytes + x);
  const uint32_t window = 0x10000u - image.off;
  Stream s{m.host(image.linear(), window), 4, window};
  if (!has_magic(s)) return;
  if (scale_num == 0 || scale_den == 0) return;
  const bool flip = scale_num < 0;
  const bool mirror = scale_den < 0;
  const uint16_t num = magnitude(scale_num);
  const uint16_t den = magnitude(scale_den);
  const auto row_step = static_cast<uint16_t>(flip ? -kRowBytes : kRowBytes);
  uint8_t* dest = m.host(uint32_t{dest_segment} << 4, 0x10000);

  if (num == den) {
    // The first row opcode moves to row y.
    const auto r = static_cast<uint16_t>(p0 - row_step);
    if (mirror) unscaled_loop<true>(s, dest, p0, r, row_step);
    else unscaled_loop<false>(s, dest, p0, r, row_step);
    return;
  }
  if (num > den) return;  // enlargement is not supported
  Reduction red;
  if (!make_reduction(red, num, den)) return;
  if (mirror) scaled_loop<true>(s, dest, p0, row_step, red);
  else scaled_loop<false>(s, dest, p0, row_step, red);
}

pc::FarPtr sheet_image(const pc::Memory& m, uint16_t sheet_segment, uint16_t index) {
  const pc::FarPtr sheet{sheet_segment, 0};
  return {sheet_segment, m.read16(sheet + index * 2)};
}

}  // namespace zolk
