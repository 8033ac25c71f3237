// The PIC decompressor over plain byte areas: a code-set header, then items, up to the end
// item. It never reads past the input it is given, never writes past out_capacity bytes, and
// reports a stream the format forbids instead of following it.
#pragma once

#include <array>
#include <cstdint>

namespace zolk::pic {

// The default code set as a 22-byte header: 20 codes, FFh = code 1 down to ECh = code 20.
inline constexpr std::array<uint8_t, 22> kDefaultCodeSet = {0xFF, 0xFF, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA,
                                                            0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2,
                                                            0xF1, 0xF0, 0xEF, 0xEE, 0xED, 0xEC};

struct UnpackResult {
  uint32_t out_bytes = 0;  // bytes output
  bool ended = false;      // the end item was reached and nothing forbidden came before it
};

// `in` may lie in the same memory as `out`, as long as the output does not overtake input
// that is still to be read.
UnpackResult unpack(const uint8_t* in, uint32_t in_bytes, uint8_t* out, uint32_t out_capacity);

}  // namespace zolk::pic
