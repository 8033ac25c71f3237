/*
 * Block moves and C strings over the PC's byte array. Block calls go through host(), which throws
 * before a byte is touched if the range leaves the array. Strings go byte by byte through far
 * pointers, whose offsets wrap instead.
 */
#include "pc/memory.h"

#include <cstring>
#include <stdexcept>

namespace pc {

namespace {
void check_range(uint32_t lin, size_t len) {
  // Testing lin first keeps kSize - lin from wrapping; at lin 0x10FFFF one byte passes and two
  // throw.
  if (lin > Memory::kSize || len > Memory::kSize - lin)
    throw std::out_of_range("memory access outside the address space");
}
}  // namespace

uint8_t* Memory::host(uint32_t lin, size_t len) {
  check_range(lin, len);
  return bytes_.data() + lin;
}

const uint8_t* Memory::host(uint32_t lin, size_t len) const {
  check_range(lin, len);
  return bytes_.data() + lin;
}

void Memory::copy_in(uint32_t lin, const void* src, size_t len) {
  // A zero length skips the range check too, so lin may then be anything.
  if (len) std::memcpy(host(lin, len), src, len);
}

void Memory::copy_out(uint32_t lin, void* dst, size_t len) const {
  if (len) std::memcpy(dst, host(lin, len), len);
}

void Memory::fill(uint32_t lin, uint8_t value, size_t len) {
  if (len) std::memset(host(lin, len), value, len);
}

std::string Memory::read_cstr(FarPtr p, size_t max_len) const {
  std::string s;
  for (size_t i = 0; i < max_len; ++i) {
    uint8_t c = read8(p + static_cast<int>(i));
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

void Memory::write_cstr(FarPtr p, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) write8(p + static_cast<int>(i), static_cast<uint8_t>(s[i]));
  write8(p + static_cast<int>(s.size()), 0);
}

}  // namespace pc
