// The register set passed to interrupt handlers and far routines.
#pragma once

#include <cstdint>

namespace pc {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  // Return address of the interrupted code (CS:IP pushed by INT or by an exception).
  uint16_t cs = 0, ip = 0;
  bool carry = false;
  bool zero = false;

  static constexpr uint8_t lo(uint16_t r) { return static_cast<uint8_t>(r); }
  static constexpr uint8_t hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
  static constexpr void set_lo(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
  static constexpr void set_hi(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }

  uint8_t al() const { return lo(ax); }
  uint8_t ah() const { return hi(ax); }
  uint8_t bl() const { return lo(bx); }
  uint8_t bh() const { return hi(bx); }
  uint8_t cl() const { return lo(cx); }
  uint8_t ch() const { return hi(cx); }
  uint8_t dl() const { return lo(dx); }
  uint8_t dh() const { return hi(dx); }
  void set_al(uint8_t v) { set_lo(ax, v); }
  void set_ah(uint8_t v) { set_hi(ax, v); }
  void set_bl(uint8_t v) { set_lo(bx, v); }
  void set_bh(uint8_t v) { set_hi(bx, v); }
  void set_cl(uint8_t v) { set_lo(cx, v); }
  void set_ch(uint8_t v) { set_hi(cx, v); }
  void set_dl(uint8_t v) { set_lo(dx, v); }
  void set_dh(uint8_t v) { set_hi(dx, v); }
};

}  // namespace pc
