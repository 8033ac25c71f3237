// The real-mode address space of the virtual PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// A segment:offset address. Offset arithmetic wraps inside the segment, as on the PC.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  constexpr uint32_t linear() const { return (uint32_t{seg} << 4) + off; }
  constexpr bool is_null() const { return seg == 0 && off == 0; }
  constexpr FarPtr operator+(int n) const { return {seg, static_cast<uint16_t>(off + n)}; }
  constexpr bool operator==(const FarPtr&) const = default;
  // As stored in an interrupt vector or a far pointer variable: offset low, segment high.
  constexpr uint32_t dword() const { return (uint32_t{seg} << 16) | off; }
  static constexpr FarPtr from_dword(uint32_t v) {
    return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
  }
};

// 1 MiB plus 64 KiB of slack, so every seg:off with a 16-bit offset lies inside the array.
// Accesses beyond the array read as FFh and are dropped on write.
class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;

  Memory() : bytes_(kSize, 0) {}

  uint8_t read8(uint32_t lin) const { return lin < kSize ? bytes_[lin] : 0xFF; }
  void write8(uint32_t lin, uint8_t v) {
    if (lin < kSize) bytes_[lin] = v;
  }
  uint16_t read16(uint32_t lin) const { return static_cast<uint16_t>(read8(lin) | (read8(lin + 1) << 8)); }
  void write16(uint32_t lin, uint16_t v) {
    write8(lin, static_cast<uint8_t>(v));
    write8(lin + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t read32(uint32_t lin) const { return read16(lin) | (uint32_t{read16(lin + 2)} << 16); }
  void write32(uint32_t lin, uint32_t v) {
    write16(lin, static_cast<uint16_t>(v));
    write16(lin + 2, static_cast<uint16_t>(v >> 16));
  }

  uint8_t read8(FarPtr p) const { return read8(p.linear()); }
  void write8(FarPtr p, uint8_t v) { write8(p.linear(), v); }
  // 16- and 32-bit accesses through a far pointer wrap their offset inside the segment.
  uint16_t read16(FarPtr p) const { return static_cast<uint16_t>(read8(p) | (read8(p + 1) << 8)); }
  void write16(FarPtr p, uint16_t v) {
    write8(p, static_cast<uint8_t>(v));
    write8(p + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t read32(FarPtr p) const { return read16(p) | (uint32_t{read16(p + 2)} << 16); }
  void write32(FarPtr p, uint32_t v) {
    write16(p, static_cast<uint16_t>(v));
    write16(p + 2, static_cast<uint16_t>(v >> 16));
  }
  FarPtr read_far(FarPtr p) const { return FarPtr::from_dword(read32(p)); }
  void write_far(FarPtr p, FarPtr v) { write32(p, v.dword()); }

  // Host pointer for block moves; throws std::out_of_range if [lin, lin + len) leaves the array.
  uint8_t* host(uint32_t lin, size_t len = 1);
  const uint8_t* host(uint32_t lin, size_t len = 1) const;
  uint8_t* host(FarPtr p, size_t len = 1) { return host(p.linear(), len); }

  void copy_in(uint32_t lin, const void* src, size_t len);
  void copy_out(uint32_t lin, void* dst, size_t len) const;
  void fill(uint32_t lin, uint8_t value, size_t len);

  // Reads a NUL-terminated string at p, at most max_len characters, wrapping inside the segment.
  std::string read_cstr(FarPtr p, size_t max_len = 255) const;
  // Writes s and a terminating NUL at p (wrapping inside the segment).
  void write_cstr(FarPtr p, const std::string& s);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace pc
