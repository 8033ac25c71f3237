/*
 * Each wrapper fills a register set, raises INT 21h through the bus and reduces the registers that
 * come back to one return value. Far pointers travel split into a segment and an offset register.
 * Counts, handles and drive numbers are widened to 32 bits, which keeps -1 free as the error
 * value.
 */
#include "rt/dos_calls.h"

namespace rt {

namespace {
// AX is widened without sign, so a full transfer of FFFFh bytes comes back as 65535 and cannot be
// mistaken for -1.
int32_t result(const pc::Regs& r) { return r.carry ? -1 : int32_t{r.ax}; }

// Read (3Fh) and write (40h) move CX bytes between the handle and DS:DX.
int32_t transfer(pc::Bus& bus, uint16_t function, uint16_t handle, pc::FarPtr buf, uint16_t count) {
  pc::Regs r;
  r.ax = function;
  r.bx = handle;
  r.cx = count;
  r.ds = buf.seg;
  r.dx = buf.off;
  bus.intr(0x21, r);
  return result(r);
}

}  // namespace

int32_t dos_open(pc::Bus& bus, pc::FarPtr name, uint8_t mode) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x3D00 | mode);
  r.ds = name.seg;
  r.dx = name.off;
  bus.intr(0x21, r);
  return result(r);
}

int32_t dos_close(pc::Bus& bus, uint16_t handle) {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  bus.intr(0x21, r);
  return r.carry ? -1 : 0;
}

int32_t dos_read(pc::Bus& bus, uint16_t handle, pc::FarPtr buf, uint16_t count) {
  return transfer(bus, 0x3F00, handle, buf, count);
}

int32_t dos_write(pc::Bus& bus, uint16_t handle, pc::FarPtr buf, uint16_t count) {
  return transfer(bus, 0x4000, handle, buf, count);
}

int32_t dos_seek(pc::Bus& bus, uint16_t handle, int32_t offset, uint8_t origin) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | origin);
  r.bx = handle;
  auto u = static_cast<uint32_t>(offset);
  // DOS takes the signed offset split over CX:DX. An offset of -2 becomes CX = FFFFh, DX = FFFEh;
  // the new position returns in DX:AX.
  r.cx = static_cast<uint16_t>(u >> 16);
  r.dx = static_cast<uint16_t>(u);
  bus.intr(0x21, r);
  if (r.carry) return -1;
  return static_cast<int32_t>((uint32_t{r.dx} << 16) | r.ax);
}

int32_t dos_canonicalize(pc::Bus& bus, pc::FarPtr src, pc::FarPtr dest) {
  pc::Regs r;
  r.ax = 0x6000;
  r.ds = src.seg;
  r.si = src.off;
  r.es = dest.seg;
  r.di = dest.off;
  bus.intr(0x21, r);
  return r.carry ? -1 : 0;
}

int32_t dos_current_drive(pc::Bus& bus) {
  pc::Regs r;
  r.ax = 0x1900;
  bus.intr(0x21, r);
  // Function 19h has no error return, so carry is not looked at.
  return r.al();
}

int32_t dos_current_directory(pc::Bus& bus, uint8_t drive, pc::FarPtr dest) {
  pc::Regs r;
  r.ax = 0x4700;
  r.dx = drive;
  r.ds = dest.seg;
  r.si = dest.off;
  bus.intr(0x21, r);
  return r.carry ? -1 : 0;
}

pc::FarPtr dos_get_vector(pc::Bus& bus, uint8_t n) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x3500 | n);
  bus.intr(0x21, r);
  // Function 35h answers in ES:BX, not in AX.
  return {r.es, r.bx};
}

void dos_set_vector(pc::Bus& bus, uint8_t n, pc::FarPtr addr) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | n);
  r.ds = addr.seg;
  r.dx = addr.off;
  bus.intr(0x21, r);
}

}  // namespace rt
