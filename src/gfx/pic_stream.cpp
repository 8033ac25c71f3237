#include "gfx/pic_stream.h"

#include <cstring>

#include "gfx/block_ops.h"

namespace zolk::pic {

namespace {

class Reader {
 public:
  Reader(const uint8_t* in, uint32_t n) : in_(in), n_(n) {}
  bool has(uint32_t k) const { return n_ - pos_ >= k; }
  uint8_t u8() { return in_[pos_++]; }
  uint16_t u16() {
    uint16_t v = static_cast<uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  // Reads an 8- or 16-bit operand; false when the input ends first.
  bool operand(bool wide, uint32_t* v) {
    if (!has(wide ? 2 : 1)) return false;
    *v = wide ? u16() : u8();
    return true;
  }
  uint32_t pos() const { return pos_; }
  // Copies the ordinary bytes from here up to the next code, at most room of them.
  uint32_t copy_ordinary(const std::array<uint8_t, 256>& code, uint8_t* out, uint32_t room) {
    const uint32_t start = pos_;
    const uint32_t end = n_ - pos_ < room ? n_ : pos_ + room;
    uint32_t at = pos_;
    while (at < end && code[in_[at]] == 0) {
      out[at - start] = in_[at];
      ++at;
    }
    pos_ = at;
    return at - start;
  }
  void seek(uint32_t pos) { pos_ = pos; }

 private:
  const uint8_t* in_;
  uint32_t n_;
  uint32_t pos_ = 0;
};

// Operand widths of the copy codes, by (code - first code of the group) = 0..3.
constexpr bool kWideDistance[4] = {true, true, false, false};
constexpr bool kWideCount[4] = {true, false, true, false};

}  // namespace

UnpackResult unpack(const uint8_t* in, uint32_t in_bytes, uint8_t* out, uint32_t out_capacity) {
  UnpackResult res;
  Reader r(in, in_bytes);

  // The header: the first code written once, twice or three times gives 4, 8 or 20 codes.
  std::array<uint8_t, 256> code{};
  uint32_t codes = 0, first = 0;
  if (!r.has(4)) return res;
  if (in[0] != in[1]) {
    codes = 4;
  } else if (in[2] != in[0]) {
    codes = 8;
    first = 1;
  } else {
    codes = 20;
    first = 2;
  }
  if (!r.has(first + codes)) return res;
  for (uint32_t k = 0; k < codes; ++k) code[in[first + k]] = static_cast<uint8_t>(k + 1);
  r.seek(first + codes);

  uint32_t p = 0;
  auto room = [&](uint32_t n) { return out_capacity - p >= n; };
  while (r.has(1)) {
    // Ordinary bytes go straight through, as many as come in a row.
    const uint32_t literals = r.copy_ordinary(code, out + p, out_capacity - p);
    p += literals;
    if (!r.has(1)) break;
    const uint8_t byte = r.u8();
    const uint8_t c = code[byte];
    if (c == 0) break;  // an ordinary byte with no room left

    uint32_t count = 0, distance = 0, value = 0, pair = 0, delta = 0;
    if (c <= 2) {  // fill; count 0 ends the stream
      if (!r.operand(c == 1, &count)) break;
      if (count == 0) {
        res.ended = true;
        break;
      }
      if (!r.operand(false, &value) || !room(count)) break;
      fill_run(out + p, static_cast<uint8_t>(value), count);
      p += count;
    } else if (c == 7 || c == 8) {  // pair fill
      if (!r.operand(c == 7, &count) || !r.operand(true, &pair) || !room(2 * count)) break;
      for (uint32_t i = 0; i < count; ++i) {
        out[p++] = static_cast<uint8_t>(pair);
        out[p++] = static_cast<uint8_t>(pair >> 8);
      }
    } else {
      // Copies: 3..6 forward, 9..12 forward with delta, 13..16 reverse, 17..20 reverse with
      // delta.
      const bool reverse = c >= 13;
      const bool with_delta = (c >= 9 && c <= 12) || c >= 17;
      const uint32_t f = reverse ? (c - 13u) % 4u : (c - 3u) % 6u;
      if (!r.operand(kWideDistance[f], &distance) || !r.operand(kWideCount[f], &count)) break;
      if (with_delta && !r.operand(false, &delta)) break;
      if (count == 0) continue;
      if (!room(count)) break;
      if (!reverse) {
        // Forward copies move two bytes at a time, so they need a distance of at least 2,
        // and they read only what is already output.
        if (distance < 2 || distance > p) break;
        const uint8_t* src = out + p - distance;
        uint8_t* dst = out + p;
        if (distance >= 8) {
          if (with_delta) move_run_adding(dst, src, count, static_cast<uint8_t>(delta));
          else move_run(dst, src, count);
        } else {
          // A short pattern repeats: byte by byte.
          for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(src[i] + delta);
        }
      } else {
        if (distance < 1 || distance + count - 1 > p) break;
        const uint8_t* src = out + p - distance;
        uint8_t* dst = out + p;
        for (uint32_t i = 0; i < count; ++i)
          dst[i] = static_cast<uint8_t>(src[-static_cast<int32_t>(i)] + delta);
      }
      p += count;
    }
  }
  res.out_bytes = p;
  return res;
}

}  // namespace zolk::pic
