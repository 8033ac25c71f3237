// Name lookup in the pack directory: extension, directory path, then the directory's block.
#include "app/program.h"
#include "data/ems.h"
#include "data/pack.h"
#include "data/pstr.h"
#include "rt/dos_calls.h"

namespace zolk {

namespace {

constexpr uint8_t kCompressedBelow = 10;

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

// The number of the extension ext (a PString: its dot and up to 3 characters), or -1.
int32_t extension_number(Program& p, pc::FarPtr ext) {
  const pc::Memory& m = p.mem();
  const uint8_t len = m.read8(ext);
  const int k = len > 0 ? len - 1 : 0;
  const PackTable& t = p.pack.extensions;
  for (uint32_t i = 0; i < t.count && 3 * i + 3 <= t.size_bytes; ++i) {
    const pc::FarPtr entry = t.at + static_cast<int>(3 * i);
    bool match = k == 3 || m.read8(entry + k) == 0;
    for (int c = 0; match && c < k; ++c) match = m.read8(entry + c) == lower(m.read8(ext + (2 + c)));
    if (match) return static_cast<int32_t>(i);
  }
  return -1;
}

// Bytes of a name block for the scan: fixed (EMS form) or read through name_window.
struct BlockView {
  pc::FarPtr base;
  uint32_t valid_bytes;  // bytes from base that hold the file's bytes
  bool windowed;
};

// After an entry: once the scan has passed the window's 1000-byte mark, the last 24 bytes
// move to its start and the next 1000 bytes of the file follow them.
void advance_window(Program& p, BlockView& v, uint32_t& pos) {
  if (!v.windowed || pos < kNameWindowStep) return;
  pc::Memory& m = p.mem();
  constexpr uint16_t kCarry = kNameWindowBytes - kNameWindowStep;
  pos -= kNameWindowStep;
  for (int i = 0; i < kCarry; ++i) m.write8(v.base + i, m.read8(v.base + (kNameWindowStep + i)));
  const uint32_t carried = v.valid_bytes > kNameWindowStep ? v.valid_bytes - kNameWindowStep : 0;
  if (carried < kCarry) {
    v.valid_bytes = carried;  // the file ended inside the window already
    return;
  }
  const int32_t r = rt::dos_read(p.bus, p.pack.pack_handle, v.base + kCarry, kNameWindowStep);
  v.valid_bytes = kCarry + (r < 0 ? 0u : static_cast<uint32_t>(r));
}

// Scans `count` entries for key; on a match reads the member's length into out and returns
// the file offset of its data. -1 when the count is exhausted or an entry lies past the bytes
// at hand.
int32_t scan_block(Program& p, BlockView v, uint16_t count, pc::FarPtr key, pc::FarPtr out) {
  pc::Memory& m = p.mem();
  const PackBuffers& b = p.pack.buf;
  m.write8(b.prev, 0);
  uint32_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 1 > v.valid_bytes) return -1;
    const pc::FarPtr entry = v.base + static_cast<int>(pos);
    const uint8_t len = m.read8(entry);
    if (pos + 1 + len + 3 > v.valid_bytes) return -1;
    pstr_assign(m, entry, b.cur);
    const uint8_t c = m.read8(entry + 1);
    if (c < kCompressedBelow) {
      const uint8_t prev_len = m.read8(b.prev);
      const int taken = c < prev_len ? c : prev_len;
      if ((len > 0 ? len - 1 : 0) + taken > 255) return -1;  // no name is that long
      pstr_delete(m, b.cur, 1, 1);
      pstr_insert(m, pstr_substr(m, b.prev, 1, c, b.prefix), b.cur, 1);
    }
    if (pstr_compare(m, b.cur, key) == 0) {
      const pc::FarPtr q_at = entry + (1 + len);
      const uint32_t q =
          m.read8(q_at) | (uint32_t{m.read8(q_at + 1)} << 8) | (uint32_t{m.read8(q_at + 2)} << 16);
      const uint32_t member = 2 * q;
      rt::dos_seek(p.bus, p.pack.pack_handle, static_cast<int32_t>(member), 0);
      // A member whose length lies past the end of the pack is not there.
      if (rt::dos_read(p.bus, p.pack.pack_handle, out, 3) != 3) return -1;
      m.write8(out + 3, 0);
      return static_cast<int32_t>(member + 3);
    }
    pstr_assign(m, b.cur, b.prev);
    pos += len + 4u;
    advance_window(p, v, pos);
  }
  return -1;
}

// The key of path's name: its name part and the extension number's low byte.
pc::FarPtr name_key(Program& p, pc::FarPtr path, int16_t e) {
  pc::Memory& m = p.mem();
  const PackBuffers& b = p.pack.buf;
  pstr_split_path(m, path, b.rest, b.key, b.cext);
  const uint8_t n = m.read8(b.key);
  m.write8(b.key + (n + 1), static_cast<uint8_t>(e));
  m.write8(b.key, static_cast<uint8_t>(n + 1));
  return b.key;
}

// Entry k of the block table as (offset from D, entry count); false past the table's bytes.
bool block_entry(Program& p, int32_t k, uint16_t& offset, uint16_t& count) {
  const PackTable& t = p.pack.dir_blocks;
  if (k < 0 || 4 * static_cast<uint32_t>(k) + 4 > t.size_bytes) return false;
  const pc::FarPtr entry = t.at + static_cast<int>(4 * k);
  offset = p.mem().read16(entry);
  count = p.mem().read16(entry + 2);
  return true;
}

}  // namespace

int32_t find_pstring(Program& p, pc::FarPtr key, const PackTable& table) {
  const pc::Memory& m = p.mem();
  uint32_t pos = 0;
  for (uint32_t i = 0; i < table.count; ++i) {
    if (pos + 1 > table.size_bytes) return -1;
    const pc::FarPtr current = table.at + static_cast<int>(pos);
    const uint8_t len = m.read8(current);
    if (pos + 1 + len > table.size_bytes) return -1;
    if (pstr_compare(m, key, current) == 0) return static_cast<int32_t>(i);
    pos += len + 1u;
  }
  return -1;
}

int32_t dir_lookup(Program& p, pc::FarPtr path, int16_t& ext_out) {
  pc::Memory& m = p.mem();
  const PackBuffers& b = p.pack.buf;
  ext_out = -1;
  if (pstr_full_path(p, path, b.full, kPackFullPathMaxChars + 2).is_null()) return -1;
  pstr_split_path(m, b.full, b.dir, b.name, b.ext);
  const uint8_t dir_len = m.read8(b.dir);
  for (int i = 1; i <= dir_len; ++i) m.write8(b.dir + i, lower(m.read8(b.dir + i)));

  // The current directory's characters are removed without being compared.
  m.write8(b.cwd, static_cast<uint8_t>('A' + rt::dos_current_drive(p.bus)));
  m.write8(b.cwd + 1, ':');
  m.write8(b.cwd + 2, '\\');
  m.write8(b.cwd + 3, 0);
  rt::dos_current_directory(p.bus, 0, b.cwd + 3);
  const std::string cwd = m.read_cstr(b.cwd, 79);
  const size_t n = cwd.size() + (cwd.back() == '\\' ? 0 : 1);
  pstr_delete(m, b.dir, 1, static_cast<uint8_t>(n));

  const int32_t e = extension_number(p, b.ext);
  if (e == -1) return -1;
  ext_out = static_cast<int16_t>(e);

  m.write8(b.acc, 0);
  while (m.read8(b.dir) != 0) {
    const uint8_t len = m.read8(b.dir);
    if (m.read8(b.dir + len) == '\\') m.write8(b.dir, static_cast<uint8_t>(len - 1));
    pstr_split_path(m, b.dir, b.rest, b.cname, b.cext);
    const int32_t j = find_pstring(p, b.cname, p.pack.dir_names);
    if (j == -1) return -1;
    m.write8(b.number, 1);
    m.write8(b.number + 1, static_cast<uint8_t>(j + 1));
    pstr_insert(m, b.number, b.acc, 1);
    pstr_assign(m, b.rest, b.dir);
  }
  return find_pstring(p, b.acc, p.pack.dir_paths);
}

int32_t lookup_ems(Program& p, pc::FarPtr path, pc::FarPtr out) {
  PackState& k = p.pack;
  pack_map_ems(p);
  int32_t result = -1;
  int16_t e = -1;
  const int32_t dir = dir_lookup(p, path, e);
  uint16_t offset = 0, count = 0, first_offset = 0, first_count = 0;
  if (dir != -1 && block_entry(p, dir, offset, count) && block_entry(p, 0, first_offset, first_count)) {
    // Blocks lie in the name area in the order of their offsets from D.
    const int32_t rel = int32_t{offset} - int32_t{first_offset};
    if (rel >= 0 && static_cast<uint32_t>(rel) <= k.name_area.size_bytes) {
      BlockView v{k.name_area.at + rel, k.name_area.size_bytes - static_cast<uint32_t>(rel), false};
      result = scan_block(p, v, count, name_key(p, path, e), out);
    }
  }
  ems_restore_map(p, k.pack_ems_handle);
  return result;
}

int32_t lookup_conv(Program& p, pc::FarPtr path, pc::FarPtr out) {
  PackState& k = p.pack;
  int16_t e = -1;
  const int32_t dir = dir_lookup(p, path, e);
  uint16_t offset = 0, count = 0;
  if (dir == -1 || !block_entry(p, dir, offset, count)) return -1;
  rt::dos_seek(p.bus, k.pack_handle, static_cast<int32_t>(k.pack_dir_offset + offset), 0);
  const int32_t r = rt::dos_read(p.bus, k.pack_handle, k.name_window, kNameWindowBytes);
  BlockView v{k.name_window, r < 0 ? 0u : static_cast<uint32_t>(r), true};
  return scan_block(p, v, count, name_key(p, path, e), out);
}

}  // namespace zolk
