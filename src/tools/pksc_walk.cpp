/*
 * Steps through an image's opcodes and gathers totals without producing pixels. Each turn of the
 * loop works out how many operand bytes an opcode has, how many columns it moves and how many
 * pixels it writes, checks that the operands fit, and only then adds to the totals. Truncated data
 * therefore stops the walk at the start of the incomplete opcode, with `ended` still false.
 */
#include "tools/pksc_walk.h"

#include <algorithm>

namespace tools {

PkscWalk walk_pksc(const std::vector<uint8_t>& bytes, uint32_t start, uint32_t limit) {
  PkscWalk w;
  limit = std::min<uint32_t>(limit, static_cast<uint32_t>(bytes.size()));
  // The first test keeps limit - start from wrapping round, and the subtraction avoids start + 4,
  // which could overflow.
  if (start >= limit || limit - start < 4) return w;  // a damaged offset may lie near 4 GiB
  w.magic =
      bytes[start] == 'P' && bytes[start + 1] == 'K' && bytes[start + 2] == 'S' && bytes[start + 3] == 'C';
  if (!w.magic) return w;
  uint32_t pos = start + 4;
  if (pos < limit) w.header_opcode = bytes[pos];
  int column = 0;
  bool in_row = false;
  uint32_t row_data = 0, row_length = 0;
  auto close_row = [&] {
    // Runs before the row counter goes up, so w.rows is still the 1-based number of the row being
    // closed. Later mismatches do not replace the first.
    if (in_row && !w.length_mismatch && pos - row_data != row_length) w.length_mismatch = w.rows;
  };
  // True when `n` operand bytes follow the opcode at pos within the limit.
  auto has = [&](uint32_t n) { return pos + 1 + n <= limit; };
  while (pos < limit) {
    const uint8_t op = bytes[pos];
    uint32_t operands = 0;
    int advance = 0;  // columns moved
    uint32_t written = 0;
    if (op == 0x00 || op == 0x02) {
      if (!has(1)) break;
      // Long runs count from 80: a count byte of 5 means 85 columns. Opcode 00h then has 86
      // operand bytes, the count and 85 pixels, while 02h moves on without writing.
      advance = bytes[pos + 1] + 80;
      operands = 1 + (op == 0x00 ? static_cast<uint32_t>(advance) : 0);
      if (op == 0x00) written = static_cast<uint32_t>(advance);
    } else if (op == 0x01) {
      if (!has(2)) break;
      advance = bytes[pos + 1] + 80;
      written = static_cast<uint32_t>(advance);
      operands = 2;
    } else if (op == 0x03 || op == 0x04) {
      operands = op == 0x03 ? 1 : 2;
      if (!has(operands)) break;
      close_row();
      // The length is one byte for 03h and a little-endian word for 04h; it counts the bytes from
      // row_data to the next row or end opcode.
      row_length = op == 0x03 ? bytes[pos + 1] : static_cast<uint32_t>(bytes[pos + 1] | bytes[pos + 2] << 8);
      row_data = pos + 1 + operands;
      in_row = true;
      ++w.rows;
      column = 0;
    } else if (op == 0x07) {
      if (!has(1)) break;
      operands = 1 + bytes[pos + 1];
    } else if (op == 0x08) {
      close_row();
      w.ended = true;
      w.end = pos + 1;
      return w;
    } else if (op >= 0x10 && op <= 0x5F) {
      // Short runs hold their length in the opcode: 10h copies 1 pixel and 5Fh copies 80. The
      // fills from 60h and the skips from B0h cover 1 to 80 the same way.
      advance = op - 15;
      written = static_cast<uint32_t>(advance);
      operands = static_cast<uint32_t>(advance);
    } else if (op >= 0x60 && op <= 0xAF) {
      advance = op - 95;
      written = static_cast<uint32_t>(advance);
      operands = 1;
    } else if (op >= 0xB0) {
      advance = op - 175;
    }
    // Opcodes that matched no branch arrive here with zeros and are passed over as single bytes.
    if (!has(operands)) break;
    column += advance;
    w.span = std::max(w.span, column);
    w.pixels += written;
    pos += 1 + operands;
  }
  w.end = pos;
  return w;
}

}  // namespace tools
