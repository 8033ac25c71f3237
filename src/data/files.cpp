/*
 * Presents a pack member as a separate file by keeping its start, length and remaining bytes
 * beside the shared pack handle. Opening tries the pack first and falls back to DOS; the later
 * calls compare the handle to decide which way to go. Only one member is tracked, so opening
 * another replaces the first one's bounds.
 */
#include "data/files.h"

#include "app/program.h"
#include "data/pack.h"
#include "rt/dos_calls.h"
#include "rt/runtime.h"

namespace zolk {

namespace {
bool is_member(const Program& p, uint16_t handle) {
  return p.pack.member_handle != 0 && handle == p.pack.member_handle;
}
}  // namespace

int16_t res_open(Program& p, pc::FarPtr path, uint8_t mode) {
  pc::FarPtr length_out = p.pack.resolve_buffer;
  if (length_out.is_null()) length_out = p.pack.resolve_buffer = p.rt.static_alloc(4);
  int32_t r = pack_resolve(p, path, length_out);
  if (r == -1) return static_cast<int16_t>(rt::dos_open(p.bus, path, mode));
  p.files.member_start = static_cast<uint32_t>(r);
  p.files.member_length = p.mem().read32(length_out);
  p.files.member_remaining = static_cast<int32_t>(p.files.member_length);
  return static_cast<int16_t>(p.pack.member_handle);
}

int32_t res_read(Program& p, uint16_t handle, pc::FarPtr buf, uint16_t count) {
  if (is_member(p, handle)) {
    int32_t remaining = p.files.member_remaining;
    // With 100 bytes left, a request for 512 becomes 100; a seek past the end leaves a negative
    // count, which reads as 0.
    if (remaining < int32_t{count}) count = static_cast<uint16_t>(remaining < 0 ? 0 : remaining);
    p.files.member_remaining -= count;
  }
  return rt::dos_read(p.bus, handle, buf, count);
}

int32_t res_seek(Program& p, uint16_t handle, int32_t offset, uint8_t origin) {
  if (!is_member(p, handle)) return rt::dos_seek(p.bus, handle, offset, origin);
  FileLayer& f = p.files;
  switch (origin) {
    case 0:
      f.member_remaining = static_cast<int32_t>(f.member_length) - offset;
      return rt::dos_seek(p.bus, handle, static_cast<int32_t>(f.member_start) + offset, 0);
    case 1:
      f.member_remaining -= offset;
      return rt::dos_seek(p.bus, handle, offset, 1);
    case 2:
      // For start 1000, length 200 and offset -50, this leaves 50 bytes and seeks to 1150 in the
      // pack file.
      f.member_remaining = -offset;
      return rt::dos_seek(p.bus, handle, static_cast<int32_t>(f.member_start + f.member_length) + offset, 0);
    default:
      return -1;
  }
}

int32_t res_length(Program& p, uint16_t handle) {
  if (is_member(p, handle)) return static_cast<int32_t>(p.files.member_length);
  int32_t here = rt::dos_seek(p.bus, handle, 0, 1);
  if (here == -1) return -1;
  int32_t end = rt::dos_seek(p.bus, handle, 0, 2);
  // Puts the position back, since measuring moved it to the end.
  rt::dos_seek(p.bus, handle, here, 0);
  return end;
}

int16_t res_close(Program& p, uint16_t handle) {
  // The handle belongs to the pack, which must stay open for later lookups.
  if (is_member(p, handle)) return 0;
  return static_cast<int16_t>(rt::dos_close(p.bus, handle));
}

}  // namespace zolk
