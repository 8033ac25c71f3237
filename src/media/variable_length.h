// The variable-length numbers of MIDI and CMF event streams: seven bits a byte, most
// significant first, the top bit set on every byte but the last.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

inline void put_variable_length(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  bytes[n++] = static_cast<uint8_t>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(bytes[--n]);
}

}  // namespace media
