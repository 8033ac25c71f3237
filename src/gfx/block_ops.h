// Inline block moves and fills for the short runs the decoders produce.
#pragma once

#include <cstdint>
#include <cstring>

namespace zolk {

// Block move and fill for runs of up to a few hundred bytes, inline: 8-byte words, the last
// one overlapping its predecessor. Each word is read before it is stored, so a forward copy
// within one buffer whose source lies 8 or more bytes before its destination repeats its
// pattern as a byte-by-byte copy does.
inline void move_run(uint8_t* d, const uint8_t* src, uint32_t n) {
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i) d[i] = src[i];
    return;
  }
  uint64_t v;
  for (uint32_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&v, src + i, 8);
    std::memcpy(d + i, &v, 8);
  }
  std::memcpy(&v, src + n - 8, 8);
  std::memcpy(d + n - 8, &v, 8);
}

inline void fill_run(uint8_t* d, uint8_t value, uint32_t n) {
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i) d[i] = value;
    return;
  }
  const uint64_t v = value * 0x0101010101010101ull;
  for (uint32_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &v, 8);
  std::memcpy(d + n - 8, &v, 8);
}

// Stores src[0 .. n) reversed into d[0 .. n): d[n - 1 - i] = src[i].
inline void move_run_reversed(uint8_t* d, const uint8_t* src, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, 8);
    v = __builtin_bswap64(v);
    std::memcpy(d + n - 8 - i, &v, 8);
  }
  for (; i < n; ++i) d[n - 1 - i] = src[i];
}

// The same move adding delta to every byte (modulo 256, no carry between bytes).
inline void move_run_adding(uint8_t* d, const uint8_t* src, uint32_t n, uint8_t delta) {
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(src[i] + delta);
    return;
  }
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  const uint64_t add = delta * 0x0101010101010101ull;
  auto bytewise_sum = [&](uint64_t a) { return ((a & kLow7) + (add & kLow7)) ^ ((a ^ add) & kHigh); };
  uint64_t v;
  for (uint32_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&v, src + i, 8);
    v = bytewise_sum(v);
    std::memcpy(d + i, &v, 8);
  }
  // The last word overlaps bytes already written; take them from the source again.
  std::memcpy(&v, src + n - 8, 8);
  v = bytewise_sum(v);
  std::memcpy(d + n - 8, &v, 8);
}

}  // namespace zolk
