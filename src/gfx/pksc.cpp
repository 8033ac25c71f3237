#include "gfx/pksc.h"

#include "app/program.h"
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
        w = advance<kMirror>(w, short_skip_count(op));
        break;
      case kLongCopy:
        if (!s.has(1) || !copy(s.next() + kLongRunBase)) return;
        break;
      case kLongFill:
        if (!s.has(1) || !fill(s.next() + kLongRunBase)) return;
        break;
      case kLongSkip:
        if (!s.has(1)) return;
        w = advance<kMirror>(w, s.next() + kLongRunBase);
        break;
      case kRow8:
      case kRow16:
        r = static_cast<uint16_t>(r + row_step);
        w = r;
        s.pos += op == kRow8 ? 1 : 2;  // the row's length is not needed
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

// Reduced: each source pixel and row is drawn when the keep mask selects it; fills and
// skips count their kept columns per whole mask period.
template <bool kMirror>
void scaled_loop(Stream s, uint8_t* dest, uint16_t r, uint16_t row_step, const Reduction& red) {
  uint16_t w = r;
  uint16_t row = 0, col = 0;  // counters modulo b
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
      case kRow16: {
        const uint32_t operand_bytes = op == kRow8 ? 1 : 2;
        if (red.kept(row)) {
          r = static_cast<uint16_t>(r + row_step);
          w = r;
          s.pos += operand_bytes;
        } else {
          // A dropped row's data is stepped over by its length, never decoded.
          if (!s.has(operand_bytes)) return;
          const uint32_t length = op == kRow8 ? s.next() : s.next16();
          s.pos += length;
        }
        row = red.next(row);
        col = 0;
        break;
      }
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

}  // namespace

void pksc_size(Program& p, pc::FarPtr image, pc::FarPtr width, pc::FarPtr height) {
  pc::Memory& m = p.mem();
  const bool ok = m.read8(image) == 'P' && m.read8(image + 1) == 'K' && m.read8(image + 2) == 'S' &&
                  m.read8(image + 3) == 'C' && m.read8(image + 4) == 0x07;
  m.write16(width, ok ? m.read16(image + 6) : uint16_t{0xFFFF});
  m.write16(height, ok ? m.read16(image + 8) : uint16_t{0xFFFF});
}

void decode_frame(Program& p, pc::FarPtr image, uint16_t x, uint16_t y, int16_t scale_num,
                  int16_t scale_den, uint16_t dest_segment) {
  const auto p0 = static_cast<uint16_t>(y * kRowBytes + x);
  const uint32_t window = 0x10000u - image.off;
  Stream s{p.mem().host(image.linear(), window), 4, window};
  if (!has_magic(s)) return;
  if (scale_num == 0 || scale_den == 0) return;
  const bool flip = scale_num < 0;
  const bool mirror = scale_den < 0;
  const uint16_t num = magnitude(scale_num);
  const uint16_t den = magnitude(scale_den);
  const auto row_step = static_cast<uint16_t>(flip ? -kRowBytes : kRowBytes);
  uint8_t* dest = p.mem().host(uint32_t{dest_segment} << 4, 0x10000);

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

pc::FarPtr sheet_image(Program& p, uint16_t sheet_segment, uint16_t index) {
  const pc::FarPtr sheet{sheet_segment, 0};
  return {sheet_segment, p.mem().read16(sheet + index * 2)};
}

}  // namespace zolk
