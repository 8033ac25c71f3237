// The two loaders of the pack directory.
#include <cstring>

#include "app/program.h"
#include "data/ems.h"
#include "data/pack.h"
#include "rt/dos_calls.h"
#include "rt/runtime.h"

namespace zolk {

namespace {

constexpr char kMagic[8] = {'R', 'E', 'S', 'D', 'T', 'I', 'N', 0x1A};
constexpr uint32_t kReadMaxBytes = 0xFFFF;
constexpr uint32_t kHeapTableMaxBytes = 0xFFF0;  // one heap block within its segment

// Reads up to min(want, room) bytes to dest; the bytes actually read.
uint32_t read_into(Program& p, pc::FarPtr dest, uint32_t want, uint32_t room) {
  uint32_t n = want < room ? want : room;
  if (n > kReadMaxBytes) n = kReadMaxBytes;
  if (n == 0) return 0;
  const int32_t r = rt::dos_read(p.bus, p.pack.pack_handle, dest, static_cast<uint16_t>(n));
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

// A number of `n` bytes from the file; false when fewer were read.
bool read_number(Program& p, uint16_t n, uint32_t& value) {
  const pc::FarPtr io = p.pack.buf.io;
  if (read_into(p, io, n, n) != n) return false;
  value = n == 2 ? p.mem().read16(io) : p.mem().read32(io);
  return true;
}

// A count word; 0 when the file ends before it.
uint16_t read_word(Program& p) {
  uint32_t v = 0;
  return read_number(p, 2, v) ? static_cast<uint16_t>(v) : 0;
}

// Opens the pack and checks its magic.
bool open_pack(Program& p) {
  const int32_t h = rt::dos_open(p.bus, p.pack.pack_name, 0);
  p.pack.pack_handle = static_cast<uint16_t>(h);
  if (h < 0) return false;
  const pc::FarPtr io = p.pack.buf.io;
  if (read_into(p, io, 8, 8) != 8) return false;
  for (int i = 0; i < 8; ++i)
    if (p.mem().read8(io + i) != static_cast<uint8_t>(kMagic[i])) return false;
  return true;
}

// A PString table read with its count word at `raw`, `got` bytes of it present.
PackTable pstring_table(Program& p, pc::FarPtr raw, uint32_t got) {
  if (got < 2) return {};
  return PackTable{raw + 2, p.mem().read16(raw), got - 2};
}

uint32_t room_in_frame(uint32_t off) { return off < 0x10000 ? 0x10000 - off : 0; }

}  // namespace

int pack_load_ems(Program& p) {
  PackState& k = p.pack;
  k.pack_lookup = lookup_ems;
  const int32_t handle = ems_alloc(p, kPackEmsPages);
  if (handle == -1) return 0;
  k.pack_ems_handle = static_cast<uint16_t>(handle);
  p.rt.atexit([&p] { pack_release_ems(p); });
  pack_map_ems(p);
  if (!open_pack(p)) {
    ems_restore_map(p, k.pack_ems_handle);
    return -1;
  }
  const uint16_t frame = p.ems.ems_frame;
  auto at = [frame](uint32_t off) { return pc::FarPtr{frame, static_cast<uint16_t>(off)}; };
  uint32_t d = 0;
  if (read_number(p, 4, d)) {
    rt::dos_seek(p.bus, k.pack_handle, static_cast<int32_t>(d), 0);
    // Each table goes to its place in the window, cut where the window ends.
    const uint16_t ne = read_word(p);
    uint32_t off = 0;
    k.extensions = PackTable{at(off), ne, read_into(p, at(off), 3u * ne, room_in_frame(off))};
    off += 3u * ne;
    const uint16_t sn = read_word(p);
    k.dir_names = pstring_table(p, at(off), read_into(p, at(off), sn, room_in_frame(off)));
    off += sn + 2u;
    const uint16_t sp = read_word(p);
    k.dir_paths = pstring_table(p, at(off), read_into(p, at(off), sp, room_in_frame(off)));
    off += sp + 2u;
    const uint16_t np = k.dir_paths.count;
    k.dir_blocks = PackTable{at(off), np, read_into(p, at(off), 4u * np, room_in_frame(off))};
    off += 4u * np;
    k.name_area = PackTable{at(off), 0, read_into(p, at(off), kNameAreaBytes, room_in_frame(off))};
  }
  k.member_handle = k.pack_handle;
  ems_restore_map(p, k.pack_ems_handle);
  return 1;
}

int pack_load_conv(Program& p) {
  PackState& k = p.pack;
  k.pack_lookup = lookup_conv;
  if (k.name_window.is_null()) k.name_window = p.rt.static_alloc(kNameWindowBytes);
  if (!open_pack(p)) return -1;
  uint32_t d = 0;
  if (read_number(p, 4, d)) {
    k.pack_dir_offset = d;
    rt::dos_seek(p.bus, k.pack_handle, static_cast<int32_t>(d), 0);
    pc::FarPtr blocks[4];
    int held = 0;
    // A heap table of `want` bytes (null for none); false when the heap cannot hold it.
    auto table = [&](uint32_t want, uint32_t& got) {
      got = 0;
      if (want == 0) return pc::FarPtr{};
      if (want > kHeapTableMaxBytes) want = kHeapTableMaxBytes;
      const pc::FarPtr block = p.rt.farmalloc(want);
      if (block.is_null()) return block;
      blocks[held++] = block;
      got = read_into(p, block, want, want);
      return block;
    };
    auto give_up = [&] {
      // The heap cannot hold the tables: no directory, every file is taken loose.
      for (int i = 0; i < held; ++i) p.rt.farfree(blocks[i]);
      k.extensions = k.dir_names = k.dir_paths = k.dir_blocks = PackTable{};
      return -1;
    };
    uint32_t got = 0;
    const uint16_t ne = read_word(p);
    const pc::FarPtr ext = table(3u * ne, got);
    if (ne != 0 && ext.is_null()) return give_up();
    k.extensions = PackTable{ext, ne, got};
    const uint16_t sn = read_word(p);
    const pc::FarPtr names = table(sn, got);
    if (sn != 0 && names.is_null()) return give_up();
    k.dir_names = pstring_table(p, names, got);
    const uint16_t sp = read_word(p);
    const pc::FarPtr paths = table(sp, got);
    if (sp != 0 && paths.is_null()) return give_up();
    k.dir_paths = pstring_table(p, paths, got);
    const uint16_t np = k.dir_paths.count;
    const pc::FarPtr dir_blocks = table(4u * np, got);
    if (np != 0 && dir_blocks.is_null()) return give_up();
    k.dir_blocks = PackTable{dir_blocks, np, got};
  }
  k.member_handle = k.pack_handle;
  return 1;
}

}  // namespace zolk
