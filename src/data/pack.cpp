/*
 * Chooses the form in which the pack directory is held and passes normalised paths to the lookup
 * function that the chosen loader stored. The shared work buffers are allocated by whichever of
 * opening and resolving comes first.
 */
#include "data/pack.h"

#include <string>

#include "app/program.h"
#include "data/ems.h"
#include "data/pstr.h"
#include "rt/runtime.h"

namespace zolk {

void pack_buffers(Program& p) {
  PackBuffers& b = p.pack.buf;
  // The io buffer doubles as the mark that the whole set exists.
  if (!b.io.is_null()) return;
  auto alloc = [&p](uint16_t size_bytes) { return p.rt.static_alloc(size_bytes); };
  b.io = alloc(12);
  b.path = alloc(kPackPathMaxChars + 2);
  b.full = alloc(kPackFullPathMaxChars + 2);
  b.cwd = alloc(80);
  b.dir = alloc(kSplitDirMaxChars + 1);
  b.name = alloc(kSplitNameMaxChars + 1);
  b.ext = alloc(kSplitExtMaxChars + 1);
  b.rest = alloc(kSplitDirMaxChars + 1);
  b.cname = alloc(kSplitNameMaxChars + 1);
  b.cext = alloc(kSplitExtMaxChars + 1);
  b.acc = alloc(256);
  b.number = alloc(2);
  b.key = alloc(kSplitNameMaxChars + 2);
  b.cur = alloc(256);
  b.prev = alloc(256);
  // A length byte plus at most 9 characters, as scan_block takes only counts below 10 for a shared
  // prefix.
  b.prefix = alloc(10);
}

int pack_open(Program& p, std::string_view base) {
  pack_buffers(p);
  const std::string name = std::string(base) + ".PC";
  p.pack.pack_name = p.rt.static_alloc(static_cast<uint16_t>(name.size() + 1));
  p.mem().write_cstr(p.pack.pack_name, name);
  int r = pack_load_ems(p);
  // Only 0, no EMS pages, leads to the conventional loader; after -1 the file is known not to be a
  // pack.
  if (r == 0) r = pack_load_conv(p);
  return r == 1 ? 1 : 0;
}

int32_t pack_resolve(Program& p, pc::FarPtr path, pc::FarPtr out) {
  pack_buffers(p);
  pc::Memory& m = p.mem();
  // A longer path would not fit the work buffer; the pack never holds one.
  if (m.read_cstr(path, kPackPathMaxChars + 1).size() > kPackPathMaxChars) return -1;
  const pc::FarPtr s = pstr_from_cstr(m, path, p.pack.buf.path);
  const uint8_t n = m.read8(s);
  for (int i = 1; i <= n; ++i) {
    uint8_t c = m.read8(s + i);
    // The work copy of "introgra/Intro.PIC" becomes "introgra\intro.pic", while the caller's
    // string stays as it was.
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    m.write8(s + i, c);
  }
  return p.pack.pack_lookup(p, s, out);
}

int32_t lookup_none(Program&, pc::FarPtr, pc::FarPtr) { return -1; }

void pack_map_ems(Program& p) {
  // The old mapping is saved first, and the caller must finish with ems_restore_map on the same
  // handle.
  ems_save_map(p, p.pack.pack_ems_handle);
  ems_map_pages(p, p.pack.pack_ems_handle, 0, kPackEmsPages);
}

void pack_release_ems(Program& p) { ems_free(p, p.pack.pack_ems_handle); }

}  // namespace zolk
