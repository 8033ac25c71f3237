// Damaged packs: whatever the directory states, the lookups stay inside their tables and
// buffers, find nothing where the tables run out, and leave every other byte of memory alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "data/pack.h"
#include "pack_fixture.h"

namespace {

using pack_testing::data_of;
using pack_testing::Form;
using pack_testing::PackedGame;

// Twelve lookups shared by every exercise() run. valid_pack() stores eleven of them and leaves out
// "introgra/nothere.ani", so an intact pack yields size() - 1 hits. The first path also serves as
// the warm-up lookup in exercise().
const std::vector<std::string>& asked_paths() {
  static const std::vector<std::string> paths = {"introgra/v2intro1.ani",
                                                 "introgra/v2intro2.ani",
                                                 "introgra/intropic.pic",
                                                 "songs/v2intro.cmf",
                                                 "samples/intro.voc",
                                                 "zolkvar.dat",
                                                 "readme",
                                                 "a/b/c/deep.x",
                                                 "a/b/other.x",
                                                 "many/x.dat",
                                                 "introgra/nothere.ani",
                                                 "q/r/s/t/u.v"};
  return paths;
}

// Member lengths are three bytes per path character. The generated names in "many" have at least 3
// letters, so they can't collide with "many/x.dat", and that directory ends up with 151 entries.
std::vector<uint8_t> valid_pack() {
  media::PackSource s;
  for (const auto& path : asked_paths())
    if (path != "introgra/nothere.ani") s.files.push_back({path, data_of(path, path.size() * 3)});
  for (const auto& n : pack_testing::names(150, 3)) s.files.push_back({"many/" + n + ".dat", data_of(n, 2)});
  // Enough bytes that a directory read from the wrong place could overfill any buffer.
  s.files.push_back({"big.bin", data_of("big", 200000)});
  return media::build_pack(s);
}

// The directory offset is the 32-bit value right after the 8-byte magic, so the pack must hold at
// least 12 bytes. The memcpy takes the bytes in host order, which matches the file on a
// little-endian host.
uint32_t dir_offset(const std::vector<uint8_t>& pack) {
  uint32_t d = 0;
  std::memcpy(&d, pack.data() + 8, 4);
  return d;
}

using Snapshot = std::vector<uint8_t>;

Snapshot snapshot_of(pc::Memory& m) {
  const uint8_t* all = m.host(0, pc::Memory::kSize);
  return Snapshot(all, all + pc::Memory::kSize);
}

// Bytes that differ from the snapshot outside the allowed ranges [from, to).
size_t changed_outside(pc::Memory& m, const Snapshot& before,
                       const std::vector<std::pair<uint32_t, uint32_t>>& allowed) {
  size_t changed = 0;
  // Walks the whole memory byte by byte. A byte rewritten with its old value doesn't count, so a
  // buffer that is changed and then restored passes.
  for (uint32_t lin = 0; lin < pc::Memory::kSize; ++lin) {
    if (m.read8(lin) == before[lin]) continue;
    bool ok = false;
    for (const auto& [from, to] : allowed) ok = ok || (lin >= from && lin < to);
    if (!ok) ++changed;
  }
  return changed;
}

// Opens the pack and asks for every path. Loading writes nothing but the pack's buffers, the
// heap it takes its tables from (conventional form) and the page frame (EMS form); the lookups write nothing but the pack's buffers and the
// result. Returns how many paths were found.
size_t exercise(const std::vector<uint8_t>& pack, Form form, const std::string& what) {
  PackedGame g(pack, form);
  zolk::Program& p = g.p();
  pc::Memory& m = p.mem();
  std::vector<pc::FarPtr> paths;
  // The strings go into memory before the first snapshot, so placing them isn't counted as a stray
  // write.
  for (const auto& path : asked_paths()) paths.push_back(p.far_string(path));
  // This small block and the one taken as after bracket whatever the pack allocates statically in
  // between, which makes [before, after) the range of its own buffers. g.out was allocated in the
  // fixture's constructor, ahead of before, and so needs its own range.
  const pc::FarPtr before = p.rt.static_alloc(2);
  const pc::FarPtr heap_start = p.rt.farmalloc(16);  // where the pack's heap tables will go
  p.rt.farfree(heap_start);
  const Snapshot at_start = snapshot_of(m);
  g.open();
  // This must run before after is allocated. Otherwise the buffers made at first use would lie
  // beyond the range, and writes to them would count as damage.
  zolk::pack_resolve(p, paths[0], g.out);  // the full-path work buffers come at first use
  const pc::FarPtr after = p.rt.static_alloc(2);

  std::vector<std::pair<uint32_t, uint32_t>> own = {{before.linear(), after.linear()},
                                                    {g.out.linear(), g.out.linear() + 4}};
  std::vector<std::pair<uint32_t, uint32_t>> loading = own;
  if (form.ems) {
    loading.emplace_back(pc::FarPtr{pc::EmsDriver::kFrameSeg, 0}.linear(),
                         pc::FarPtr{pc::EmsDriver::kFrameSeg, 0}.linear() + 0x10000);
  } else {
    // A second probe block marks where the heap has grown to. Both ends are computed from segments
    // alone, so bytes between a segment's start and the returned pointer are allowed too.
    const pc::FarPtr heap_top = p.rt.farmalloc(16);
    loading.emplace_back(uint32_t{heap_start.seg} << 4, (uint32_t{heap_top.seg} << 4) + 16);
  }
  EXPECT_EQ(changed_outside(m, at_start, loading), 0u) << what << ": loading";

  // Taken after loading and after the heap probe, so only the lookups are measured against it. The
  // range list own holds neither the heap tables nor the page frame: both must read the same after
  // the loop as before it.
  const Snapshot opened = snapshot_of(m);
  size_t found = 0;
  for (const pc::FarPtr path : paths) {
    const int32_t r = zolk::pack_resolve(p, path, g.out);
    // A damaged entry may still resolve, and that is accepted as long as the offset is plausible.
    // Member data follows a 3-byte length, hence at least 3, and an empty member may sit right at
    // the end of the file, hence the inclusive upper bound.
    if (r != -1) {
      ++found;
      EXPECT_GE(r, 3) << what;
      EXPECT_LE(static_cast<size_t>(r), pack.size()) << what;
    }
  }
  EXPECT_EQ(changed_outside(m, opened, own), 0u) << what << ": lookups";

  // The EMS pages go back at exit, whatever the pack held.
  if (form.ems) {
    p.rt.finish(0);
    const auto& ems = g.machine().device<pc::EmsDriver>();
    EXPECT_EQ(ems.free_pages(), ems.total_pages()) << what;
  }
  return found;
}

class DamagedPack : public testing::TestWithParam<Form> {};

// The control case: it shows that the lookups in exercise() do find members, here 11 of 12. The
// tests that damage the pack ignore the returned count.
TEST_P(DamagedPack, TheUndamagedPackServesEveryMember) {
  EXPECT_EQ(exercise(valid_pack(), GetParam(), "valid"), asked_paths().size() - 1);
}

TEST_P(DamagedPack, TruncatedAnywhere) {
  const std::vector<uint8_t> pack = valid_pack();
  const uint32_t d = dir_offset(pack);
  // The first five cuts fall inside or right after the 12-byte header. The next two end in the
  // member data, so the directory offset points past the end of the file. The loop below then cuts
  // the directory itself at every seventh byte.
  std::vector<size_t> cuts = {0, 4, 8, 11, 12, d / 2, d - 1};
  for (size_t cut = d; cut < pack.size(); cut += 7) cuts.push_back(cut);
  for (size_t cut : cuts) {
    std::vector<uint8_t> cut_pack(pack.begin(), pack.begin() + static_cast<long>(cut));
    exercise(cut_pack, GetParam(), "cut at " + std::to_string(cut));
  }
}

TEST_P(DamagedPack, WrongCountsSizesAndOffsets) {
  const std::vector<uint8_t> pack = valid_pack();
  const uint32_t d = dir_offset(pack);
  const media::PackListing listing = media::read_pack(pack);
  const size_t ne = listing.extensions.size();
  // Finds each table by stepping over the one before it: NE and 3 bytes per extension, SN and its
  // bytes, SP and its bytes, then 4 bytes per directory. In the hand-made pack further down, NE =
  // 1, SN = 2 and SP = 3 give d + 5, d + 9 and d + 14, and the first block starts at d + 18.
  const size_t sn_at = d + 2 + 3 * ne;
  const size_t sn = pack[sn_at] | (pack[sn_at + 1] << 8);
  const size_t sp_at = sn_at + 2 + sn;
  const size_t sp = pack[sp_at] | (pack[sp_at + 1] << 8);
  const size_t blocks_at = sp_at + 2 + sp;
  const size_t np = listing.dirs.size();
  struct Patch {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Each row overwrites bytes at an absolute pack offset and keeps the file size. SN and SP also
  // cover the counts ND and NP that follow them, so names and paths start 4 bytes after those
  // fields. Some values matter for their products: 5555h extensions of 3 bytes make FFFFh, and
  // 4000h records of 4 bytes make 10000h, which is 0 in 16 bits.
  const Patch patches[] = {
      {"directory offset past the end", 8, {0xF0, 0xFF, 0xFF, 0x7F}},
      {"directory offset 0", 8, {0, 0, 0, 0}},
      {"directory offset in the member data", 8, {0x00, 0x10, 0, 0}},
      {"directory offset in the member data, odd", 8, {0x01, 0x20, 0, 0}},
      {"directory offset at the last byte",
       8,
       {static_cast<uint8_t>(pack.size() - 1), static_cast<uint8_t>((pack.size() - 1) >> 8), 0, 0}},
      {"NE FFFFh", d, {0xFF, 0xFF}},
      {"NE 5555h", d, {0x55, 0x55}},
      {"SN FFFFh", sn_at, {0xFF, 0xFF}},
      {"SN 0", sn_at, {0, 0}},
      {"SN 1", sn_at, {1, 0}},
      {"ND FFFFh", sn_at + 2, {0xFF, 0xFF}},
      {"first directory name 255 long", sn_at + 4, {0xFF}},
      {"SP FFFFh", sp_at, {0xFF, 0xFF}},
      {"SP 0", sp_at, {0, 0}},
      {"NP FFFFh", sp_at + 2, {0xFF, 0xFF}},
      {"NP 4000h", sp_at + 2, {0x00, 0x40}},
      {"first path 255 long", sp_at + 4, {0xFF}},
      {"root block offset FFFFh", blocks_at, {0xFF, 0xFF}},
      {"root block offset 0", blocks_at, {0, 0}},
      {"root block count FFFFh", blocks_at + 2, {0xFF, 0xFF}},
      {"last block offset FFFFh", blocks_at + 4 * (np - 1), {0xFF, 0xFF}},
      {"last block offset below the first", blocks_at + 4 * (np - 1), {0x01, 0x00}},
      {"last block count FFFFh", blocks_at + 4 * (np - 1) + 2, {0xFF, 0xFF}},
  };
  for (const auto& patch : patches) {
    std::vector<uint8_t> bad = pack;
    // std::copy doesn't check its target, so a patch reaching past the end has to stop the test
    // here.
    ASSERT_LE(patch.at + patch.bytes.size(), bad.size()) << patch.what;
    std::copy(patch.bytes.begin(), patch.bytes.end(), bad.begin() + static_cast<long>(patch.at));
    exercise(bad, GetParam(), patch.what);
  }
  // Every byte of every name entry of the big block set to each of a few telling values.
  for (const auto& dir : listing.dirs) {
    if (dir.path != "many") continue;
    for (size_t i = 0; i < 12; ++i) {
      // Entry offsets count from their block and block offsets from the directory, so both are
      // added to d. The first byte of an entry is its length, and k also covers the three bytes
      // after it.
      const size_t at = d + dir.block_offset + dir.entry_offsets[i];
      for (int v : {0x00, 0x01, 0x09, 0xFF}) {
        for (size_t k = 0; k < 4; ++k) {
          std::vector<uint8_t> bad = pack;
          bad[at + k] = static_cast<uint8_t>(v);
          exercise(bad, GetParam(), "entry " + std::to_string(i) + " byte " + std::to_string(k));
        }
      }
    }
  }
}

TEST_P(DamagedPack, AnEntryCutOffByTheEndOfThePackIsNotFound) {
  const std::vector<uint8_t> pack = valid_pack();
  const media::PackListing listing = media::read_pack(pack);
  const auto& last_dir = listing.dirs.back();
  const std::string last = listing.members.back().path;
  const size_t entry_at = dir_offset(pack) + last_dir.block_offset + last_dir.entry_offsets.back();
  // Starts with only the entry's first byte present and ends with the whole pack. The last round
  // is the control: the same lookup must succeed once no byte is missing.
  for (size_t cut = entry_at + 1; cut <= pack.size(); ++cut) {
    PackedGame g(std::vector<uint8_t>(pack.begin(), pack.begin() + static_cast<long>(cut)), GetParam());
    // The tables before the entry are intact at each of these cuts, so the pack must still open;
    // only the lookup may fail.
    ASSERT_EQ(g.open(), 1);
    if (cut < pack.size()) EXPECT_EQ(g.resolve(last).offset, -1) << last << " cut at " << cut;
    else EXPECT_EQ(g.resolve(last).offset, static_cast<int32_t>(listing.members.back().data_offset));
  }
}

TEST_P(DamagedPack, RandomMutationsOfTheDirectory) {
  const std::vector<uint8_t> pack = valid_pack();
  const uint32_t d = dir_offset(pack);
  // Fixed seeds make a failing round repeatable. All rounds share one generator, so adding or
  // removing a draw changes every later round.
  std::mt19937 rng(GetParam().ems ? 1234 : 4321);
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bad = pack;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) {
      const size_t at = d + rng() % (pack.size() - d);
      bad[at] = static_cast<uint8_t>(rng());
    }
    // About one round in four also loses its tail. The new size lies between d and one byte short
    // of the full pack, so the header and member data stay whole.
    if (rng() % 4 == 0) bad.resize(d + rng() % (pack.size() - d));
    exercise(bad, GetParam(), "round " + std::to_string(round));
  }
}

TEST_P(DamagedPack, ACompressedEntryThatWouldOutgrowAPStringIsNotFound) {
  // A hand-made directory: one block of two entries, the second front-compressed with c = 9
  // and 254 stored bytes (9 + 253 characters would exceed 255).
  std::vector<uint8_t> pack;
  const uint8_t magic[8] = {'R', 'E', 'S', 'D', 'T', 'I', 'N', 0x1A};
  pack.insert(pack.end(), magic, magic + 8);
  // Leaves four zero bytes for the directory offset, filled in low byte first once d is known. The
  // member takes 6 bytes from 12 on, so d is 18.
  pack.resize(12);
  pack.insert(pack.end(), {3, 0, 0, 'a', 'b', 'c'});  // member at 12: length 3
  const uint32_t d = static_cast<uint32_t>(pack.size());
  for (int i = 0; i < 4; ++i) pack[8 + i] = static_cast<uint8_t>(d >> (8 * i));
  auto put16 = [&pack](size_t v) {
    pack.push_back(static_cast<uint8_t>(v));
    pack.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(1);
  pack.insert(pack.end(), {'d', 'a', 't'});
  put16(2);
  put16(0);  // no directory names
  put16(3);
  put16(1);
  pack.push_back(0);  // the game directory
  // The sizes of NE, one extension, SN, ND, SP with NP, the path bytes and one block record add up
  // to 18. This has to follow any change to the tables above.
  const size_t first_block = 2 + 3 + 2 + 2 + 2 + 3 + 4;
  put16(first_block);
  put16(3);
  // Entry 1: "longname" + extension 0, plain.
  pack.push_back(9);
  // The length byte 9 covers eight letters and the extension index. The three bytes after the name
  // are the distance from the directory back to the member: 18 - 6 = 12.
  pack.insert(pack.end(), {'l', 'o', 'n', 'g', 'n', 'a', 'm', 'e', 0});
  pack.insert(pack.end(), {6, 0, 0});
  // Entry 2: c = 9, then 254 more bytes.
  pack.push_back(255);
  // The length 255 covers this c byte and the 254 bytes that follow.
  pack.push_back(9);
  for (int i = 0; i < 254; ++i) pack.push_back('z');
  pack.insert(pack.end(), {6, 0, 0});
  // Entry 3: "x" + extension 0, found only if the scan survived entry 2.
  pack.push_back(2);
  pack.insert(pack.end(), {'x', 0});
  pack.insert(pack.end(), {6, 0, 0});

  exercise(pack, GetParam(), "hand-made");
  PackedGame g(pack, GetParam());
  ASSERT_EQ(g.open(), 1);
  // The member starts at 12 and its data after the 3-byte length, at 15. Entry 1 is read before
  // the bad one and so stays reachable.
  EXPECT_EQ(g.resolve("longname.dat").offset, 15);
  // Entry 3 is well formed by itself, so -1 here means the scan ended at entry 2 and didn't step
  // over it.
  EXPECT_EQ(g.resolve("x.dat").offset, -1);
}

INSTANTIATE_TEST_SUITE_P(Forms, DamagedPack, testing::Values(Form{true, "C:\\GAME"}, Form{false, "C:\\GAME"}),
                         [](const testing::TestParamInfo<Form>& i) {
                           return pack_testing::form_name(i.param);
                         });

}  // namespace
