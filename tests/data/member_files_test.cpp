/*
 * Reads files stored inside a pack file through the same res_ calls that serve loose files. Each
 * test first opens the pack, then opens members by path; they share one handle, and the program
 * tracks the current member by its start in the pack and the bytes still to be read. Expected
 * contents are generated again from the member's path and size.
 */
#include <gtest/gtest.h>

#include "data/files.h"
#include "pack_fixture.h"

namespace {

using pack_testing::data_of;
using pack_testing::Form;
using pack_testing::PackedGame;

media::PackSource members() {
  media::PackSource s;
  s.files.push_back({"introgra/v2intro1.ani", data_of("introgra/v2intro1.ani", 3000)});
  s.files.push_back({"songs/v2intro.cmf", data_of("songs/v2intro.cmf", 400)});
  s.files.push_back({"a/empty.bin", {}});
  return s;
}

struct Member {
  PackedGame g{members(), Form{false, "C:\\GAME"}};
  // Declared after g because its initialiser allocates from g's program; 4000 bytes hold the
  // largest member, of 3000, whole.
  pc::FarPtr buf = g.p().rt.farmalloc(4000);

  uint16_t open(const std::string& path) {
    const int16_t h = zolk::res_open(g.p(), g.p().far_string(path), 0);
    EXPECT_EQ(h, static_cast<int16_t>(g.p().pack.member_handle)) << path;
    return static_cast<uint16_t>(h);
  }
  // An empty result stands for both the end of the data and a failed read, since a negative count
  // is turned into 0.
  std::vector<uint8_t> read(uint16_t h, uint16_t count) {
    const int32_t n = zolk::res_read(g.p(), h, buf, count);
    std::vector<uint8_t> v(n > 0 ? static_cast<size_t>(n) : 0);
    g.p().mem().copy_out(buf.linear(), v.data(), v.size());
    return v;
  }
};

std::vector<uint8_t> slice(const std::string& seed, size_t size, size_t from, size_t n) {
  const auto all = data_of(seed, size);
  return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(from + n)};
}

// Seeks inside a member keep the bytes still to be read in step with the pack file's position.
TEST(MemberFile, SeeksByOriginMoveWithinTheMember) {
  Member t;
  ASSERT_EQ(t.g.open(), 1);
  zolk::Program& p = t.g.p();
  const uint16_t h = t.open("introgra/v2intro1.ani");
  const uint32_t start = p.files.member_start;
  const std::string seed = "introgra/v2intro1.ani";

  // Positions returned count from the start of the pack file, not of the member, hence start +
  // 100; 3000 - 100 leaves 2900.
  EXPECT_EQ(zolk::res_seek(p, h, 100, 0), static_cast<int32_t>(start + 100));
  EXPECT_EQ(p.files.member_remaining, 2900);
  EXPECT_EQ(t.read(h, 10), slice(seed, 3000, 100, 10));

  // The 10-byte read moved the member position from 100 to 110, so 60 back is 50.
  EXPECT_EQ(zolk::res_seek(p, h, -60, 1), static_cast<int32_t>(start + 50));
  EXPECT_EQ(p.files.member_remaining, 2950);
  EXPECT_EQ(t.read(h, 4), slice(seed, 3000, 50, 4));

  // Origin 2 counts from the member's end, not the pack's: 3000 - 10 = 2990.
  EXPECT_EQ(zolk::res_seek(p, h, -10, 2), static_cast<int32_t>(start + 2990));
  EXPECT_EQ(p.files.member_remaining, 10);
  EXPECT_EQ(t.read(h, 100), slice(seed, 3000, 2990, 10));  // clipped at the member's end
  EXPECT_EQ(t.read(h, 100).size(), 0u);

  // Any other origin changes nothing.
  zolk::res_seek(p, h, 0, 0);
  EXPECT_EQ(zolk::res_seek(p, h, 5, 3), -1);
  EXPECT_EQ(p.files.member_remaining, 3000);
  EXPECT_EQ(t.read(h, 3), slice(seed, 3000, 0, 3));
  EXPECT_EQ(zolk::res_length(p, h), 3000);  // also after reads and seeks
}

TEST(MemberFile, EmptyMemberAndTheNextMemberOnTheSameHandle) {
  Member t;
  ASSERT_EQ(t.g.open(), 1);
  zolk::Program& p = t.g.p();
  const uint16_t empty = t.open("a/empty.bin");
  EXPECT_EQ(zolk::res_length(p, empty), 0);
  EXPECT_EQ(t.read(empty, 1).size(), 0u);
  // FFFFh would be -1 as a signed word; the count must still be clipped to the 0 bytes left.
  EXPECT_EQ(t.read(empty, 0xFFFF).size(), 0u);
  EXPECT_EQ(zolk::res_close(p, empty), 0);

  const uint16_t song = t.open("songs/v2intro.cmf");
  EXPECT_EQ(song, empty);
  EXPECT_EQ(zolk::res_length(p, song), 400);
  EXPECT_EQ(t.read(song, 300), slice("songs/v2intro.cmf", 400, 0, 300));
  EXPECT_EQ(t.read(song, 300), slice("songs/v2intro.cmf", 400, 300, 100));
  EXPECT_EQ(zolk::res_close(p, song), 0);
}

// DOS delivering less than asked (here every read is cut to 1000 bytes on its way in): the
// bytes still to be read drop by the count asked for, not by the count delivered.
TEST(MemberFile, RemainingDropsByTheCountAskedNotTheCountDelivered) {
  Member t;
  ASSERT_EQ(t.g.open(), 1);
  pc::Machine& m = t.g.machine();
  // Hooked after the pack is opened, so reads made while opening it are not cut.
  const pc::FarPtr dos = m.vector(0x21);
  m.define_routine(
      {0x0FF0, 0},
      [&m, dos](pc::Regs& r) {
        if (r.ah() == 0x3F && r.cx > 1000) r.cx = 1000;
        m.call_far(dos, r);
      },
      "short reads");
  m.set_vector(0x21, {0x0FF0, 0});
  const uint16_t h = t.open("introgra/v2intro1.ani");
  // Asking for 2500 leaves 3000 - 2500 = 500, though 1000 came back; the next request is therefore
  // clipped to 500.
  EXPECT_EQ(t.read(h, 2500).size(), 1000u);
  EXPECT_EQ(t.g.p().files.member_remaining, 500);
  EXPECT_EQ(t.read(h, 2500).size(), 500u);
  EXPECT_EQ(t.g.p().files.member_remaining, 0);
}

}  // namespace
