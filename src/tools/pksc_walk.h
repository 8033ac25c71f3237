// A PkscImage's opcode stream walked as the program's decoder walks it, without drawing: where
// it ends, how many rows and columns it covers, and whether each row's length operand matches
// its runs (reduced drawings skip dropped rows by that operand).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tools {

struct PkscWalk {
  bool magic = false;                  // "PK" "SC" at the start
  uint8_t header_opcode = 0;           // byte 4, 07h in a well-formed image
  bool ended = false;                  // an end opcode 08h was reached before `limit`
  uint32_t end = 0;                    // one past the end opcode, or where the walk stopped
  int rows = 0;                        // row opcodes before the end (or before the stop)
  int span = 0;                        // the widest row, in pixels
  uint64_t pixels = 0;                 // pixels written by copies and fills
  std::optional<int> length_mismatch;  // the first row whose length operand is wrong (1-based)
};

// Walks the image at `start` of `bytes`; the decoder stops reading at `limit` (the end of the
// segment it addresses the image in, or of the bytes at hand).
PkscWalk walk_pksc(const std::vector<uint8_t>& bytes, uint32_t start, uint32_t limit);

}  // namespace tools
