/*
 * Runs the file loaders, the paragraph-aligned allocator and the loose-file calls against files
 * the tests write into a temporary directory. The sizes of DOS reads come from a counter chained
 * in front of the DOS interrupt. A loader that cannot go on ends the program, which arrives here
 * as rt::ProgramExit; the tests then read the message from text memory at B8000h. They queue Enter
 * before such a load, so a key is there if the exit waits for one.
 */
#include <gtest/gtest.h>

#include "data/files.h"
#include "data/loader.h"
#include "rt/dos_calls.h"
#include "support/fixture.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

// i * 7 alone would repeat every 256 bytes; adding i >> 8 shifts each such stretch, so a 32 KiB
// piece put in the wrong place shows: byte 0 is 0, byte 32768 is 128.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return v;
}

// Counts the sizes of DOS read calls by chaining a handler in front of INT 21h.
struct ReadCounter {
  // The handler keeps a pointer to this object, so the counter must stay in place while its
  // machine can still make DOS calls.
  explicit ReadCounter(ProgramOnMachine& lp) : m(lp.machine) {
    dos = m.vector(0x21);
    m.define_routine(
        {0x0FF0, 0},
        [this](pc::Regs& r) {
          // Function 3Fh is a read with the byte count in CX; noting it before the call records
          // what was asked for, not what came back.
          if (r.ah() == 0x3F) counts.push_back(r.cx);
          m.call_far(dos, r);
        },
        "read counter");
    m.set_vector(0x21, {0x0FF0, 0});
  }
  pc::Machine& m;
  pc::FarPtr dos;
  std::vector<uint16_t> counts;
};

TEST(Loader, LoadFileReadsInPiecesOf32KiB) {
  struct Case {
    size_t size;
    std::vector<uint16_t> reads;
  };
  // An empty file still costs one read of 0 bytes, while an exact multiple of 32768 gets no extra
  // read. 70000 leaves 4464 after two full pieces.
  const Case cases[] = {{0, {0}},
                        {32768, {32768}},
                        {32769, {32768, 1}},
                        {65536, {32768, 32768}},
                        {70000, {32768, 32768, 4464}}};
  for (const auto& c : cases) {
    TempDir dir;
    auto bytes = pattern(c.size);
    dir.write("DATA.BIN", bytes);
    ProgramOnMachine lp(testing_support::config_for(dir));
    ReadCounter counter(lp);
    pc::FarPtr block = zolk::load_file(lp.p(), lp.p().far_string("data.bin"));
    EXPECT_EQ(block.off, 0);
    EXPECT_EQ(counter.counts, c.reads) << c.size;
    std::vector<uint8_t> got(c.size);
    lp.machine.memory().copy_out(block.linear(), got.data(), got.size());
    EXPECT_EQ(got, bytes) << c.size;
  }
}

TEST(Loader, SmallLoaderUsesTheLow16BitsOfTheLength) {
  TempDir dir;
  dir.write("BIG.BIN", pattern(65536 + 10));
  ProgramOnMachine lp(testing_support::config_for(dir));
  ReadCounter counter(lp);
  zolk::load_file_small(lp.p(), lp.p().far_string("BIG.BIN"));
  // The length 65546 is 1000Ah, whose low 16 bits are 10.
  EXPECT_EQ(counter.counts, (std::vector<uint16_t>{10}));
}

TEST(Loader, HeapLoaderFailsWithoutTouchingTheServedFile) {
  TempDir dir;
  dir.write("EMPTY", {});
  dir.write("SONG.CMF", pattern(300));
  ProgramOnMachine lp(testing_support::config_for(dir));
  zolk::Program& p = lp.p();
  EXPECT_EQ(zolk::load_file_heap(p, p.far_string("song.cmf")), 0);
  EXPECT_EQ(p.served.length, 300);
  pc::FarPtr data = p.served.data;
  EXPECT_EQ(p.mem().read8(data + 299), pattern(300)[299]);
  EXPECT_EQ(zolk::load_file_heap(p, p.far_string("missing.cmf")), -1);
  EXPECT_EQ(p.served.data, data);
  EXPECT_EQ(p.served.length, 300);
  EXPECT_EQ(zolk::load_file_heap(p, p.far_string("empty")), -1);  // the heap gives nothing for 0
}

TEST(Loader, ParaBlocksStartAtOffsetZeroInsideTheirHeapBlockAndAreFreed) {
  TempDir dir;
  ProgramOnMachine lp(testing_support::config_for(dir));
  zolk::Program& p = lp.p();
  uint32_t before = p.rt.farcoreleft();
  pc::FarPtr a = zolk::para_alloc16(p, 64000);
  pc::FarPtr b = zolk::para_alloc(p, 100000);
  ASSERT_FALSE(a.is_null());
  ASSERT_FALSE(b.is_null());
  EXPECT_EQ(a.off, 0);
  // 64000 bytes are 4000 paragraphs, so b must start at least that many segments above a, or the
  // blocks would overlap.
  EXPECT_GE(b.seg, a.seg + 64000 / 16);
  zolk::para_free(p, b);
  zolk::para_free(p, a);
  EXPECT_EQ(p.rt.farcoreleft(), before);
  EXPECT_TRUE(zolk::para_alloc(p, 0x00FFFFFF).is_null());
}

TEST(Loader, MissingFileEndsTheProgramWithItsName) {
  TempDir dir;
  ProgramOnMachine lp(testing_support::config_for(dir));
  lp.machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
  try {
    zolk::load_file(lp.p(), lp.p().far_string("introgra/v2intro1.ani"));
    FAIL() << "load_file returned";
  } catch (const rt::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  const char* expected = "introgra/v2intro1.ani: Datei nicht gefunden";
  // A text cell is two bytes, character then attribute, so the characters sit at every second
  // address.
  for (size_t i = 0; expected[i]; ++i)
    EXPECT_EQ(lp.machine.memory().read8(0xB8000 + static_cast<uint32_t>(i * 2)), expected[i]);
}

// Without memory for the block: load_file reports 65535 bytes needed whatever the length,
// load_file_small the file's 16-bit length.
TEST(Loader, OutOfMemoryReportsTheNeededSizeByLoader) {
  struct Case {
    const char* what;
    pc::FarPtr (*load)(zolk::Program&, pc::FarPtr);
    size_t size;
    const char* needed;
  };
  const Case cases[] = {
      {"load_file", zolk::load_file, 100, "Ben\x94tigter Speicher: 65535 Bytes"},
      {"load_file_small", zolk::load_file_small, 100, "Ben\x94tigter Speicher: 100 Bytes"},
      {"load_file_small", zolk::load_file_small, 65536 + 300, "Ben\x94tigter Speicher: 300 Bytes"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("DATA.BIN", pattern(c.size));
    ProgramOnMachine lp(testing_support::config_for(dir));
    zolk::Program& p = lp.p();
    lp.machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
    const pc::FarPtr name = p.far_string("data.bin");
    // Blocks of 200 bytes fill the heap quickly but can leave a gap that still holds 100; the
    // one-byte requests below use up such rests.
    while (!p.rt.farmalloc(200).is_null()) {
    }
    while (!p.rt.farmalloc(1).is_null()) {
    }
    try {
      c.load(p, name);
      ADD_FAILURE() << c.what << " returned";
    } catch (const rt::ProgramExit& e) {
      EXPECT_EQ(e.code, 2) << c.what;
    }
    // The needed size is on the second text row, which starts at byte 160, after 80 cells of two
    // bytes.
    std::string row;
    for (uint32_t i = 0; i < 80; ++i)
      row.push_back(static_cast<char>(lp.machine.memory().read8(0xB8000 + 160 + i * 2)));
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.needed) << c.what << " of " << c.size;
  }
}

TEST(Files, LooseFileLengthReadsAndSeeks) {
  TempDir dir;
  dir.write("A.TXT", {'a', 'b', 'c', 'd', 'e'});
  ProgramOnMachine lp(testing_support::config_for(dir));
  zolk::Program& p = lp.p();
  int16_t h = zolk::res_open(p, p.far_string("a.txt"), 0);
  // DOS gives handles 0 to 4 to its standard devices, so a file's handle starts at 5.
  ASSERT_GE(h, 5);
  auto handle = static_cast<uint16_t>(h);
  EXPECT_EQ(zolk::res_length(p, handle), 5);
  pc::FarPtr buf = p.rt.static_alloc(8);
  EXPECT_EQ(zolk::res_read(p, handle, buf, 3), 3);
  EXPECT_EQ(zolk::res_length(p, handle), 5);  // and the position is kept
  // Three of the five bytes are gone, so a request for 8 delivers just 'd' and 'e'.
  EXPECT_EQ(zolk::res_read(p, handle, buf, 8), 2);
  EXPECT_EQ(p.mem().read8(buf), 'd');
  EXPECT_EQ(zolk::res_seek(p, handle, 1, 0), 1);
  EXPECT_EQ(zolk::res_close(p, handle), 0);
  EXPECT_EQ(zolk::res_open(p, p.far_string("nothere.txt"), 0), -1);
}

}  // namespace
