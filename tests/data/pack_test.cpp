/*
 * Looks up members in intact packs and compares the results with what the host-side reader finds
 * in the same bytes. The parameterised tests run in both the EMS and the conventional form, at the
 * root and in a game directory. A lookup returns the data offset, stores the length and leaves the
 * pack file positioned at the data, so a read right after it must give the member's bytes. Large
 * generated directories push the block scan over window edges and past 16-bit signed offsets. The
 * last test goes through the res_ calls, where a miss in the pack falls back to loose files.
 */
#include <gtest/gtest.h>

#include "data/files.h"
#include "data/pack.h"
#include "pack_fixture.h"

namespace {

using pack_testing::data_of;
using pack_testing::Form;
using pack_testing::PackedGame;

media::PackSource game_tree() {
  media::PackSource s;
  // The contents are seeded by the path as written here, so a test can compute the expected bytes
  // again from the path and length alone.
  auto add = [&s](const std::string& path, size_t n) { s.files.push_back({path, data_of(path, n)}); };
  add("introgra/v2intro1.ani", 3000);
  add("introgra/v2intro2.ani", 2500);
  add("introgra/v2intro3.gra", 700);
  add("introgra/intropic.pic", 1200);
  // The builder shortens this name to eight characters, so the listing holds it as
  // "introgra/verylong.ani".
  add("introgra/verylongname.ani", 90);
  add("songs/v2intro.cmf", 4000);
  add("samples/intro.voc", 5000);
  add("zolkvar.dat", 20);
  add("readme", 33);
  add("a/b/c/deep.x", 7);
  // An empty member must still be found, with length 0 and a valid offset, not reported as
  // missing.
  add("a/b/c/empty.bin", 0);
  add("a/b/other.x", 5);
  return s;
}

class PackLookup : public testing::TestWithParam<Form> {};

TEST_P(PackLookup, ResolvesMembersAndLeavesThePackAtTheirData) {
  PackedGame g(game_tree(), GetParam());
  ASSERT_EQ(g.open(), 1);
  // Members are read through the pack's own file handle, so any other use of that handle moves the
  // position a lookup has set.
  EXPECT_EQ(g.p().pack.member_handle, g.p().pack.pack_handle);
  EXPECT_NE(g.p().pack.member_handle, 0);
  EXPECT_EQ(g.p().pack.pack_lookup, GetParam().ems ? &zolk::lookup_ems : &zolk::lookup_conv);
  struct Case {
    std::string asked, member;  // member "" when the pack does not hold it
  };
  const Case cases[] = {
      {"introgra/v2intro1.ani", "introgra/v2intro1.ani"},
      {"INTROGRA\\V2INTRO1.ANI", "introgra/v2intro1.ani"},
      {"IntroGra/V2Intro2.Ani", "introgra/v2intro2.ani"},
      {"introgra/v2intro3.gra", "introgra/v2intro3.gra"},
      {"introgra/intropic.pic", "introgra/intropic.pic"},
      {"introgra/verylongname.ani", "introgra/verylong.ani"},
      {"introgra/verylongother.ani", "introgra/verylong.ani"},  // only the first 8 count
      {"introgra/verylong.ani", "introgra/verylong.ani"},
      {"songs/v2intro.cmf", "songs/v2intro.cmf"},
      {"samples/intro.voc", "samples/intro.voc"},
      {"zolkvar.dat", "zolkvar.dat"},
      {"readme", "readme"},
      {"readme.", "readme"},  // a lone dot is no extension
      {"a/b/c/deep.x", "a/b/c/deep.x"},
      {"a\\b\\c\\empty.bin", "a/b/c/empty.bin"},
      {"a/b/other.x", "a/b/other.x"},
      {"introgra/v2intro1.an", ""},   // extension not in the table
      {"introgra/v2intro1.xyz", ""},  // extension not in the table
      {"introgra/v2intro4.ani", ""},  // name not in the block
      {"songs/v2intro1.ani", ""},     // in another directory
      {"nodir/v2intro1.ani", ""},     // directory name unknown
      {"a/c/deep.x", ""},             // names known, path not
      {"b/c/deep.x", ""},
      {"introgra", ""},
      {"readme.x", ""},
  };
  for (const auto& c : cases) {
    const PackedGame::Hit hit = g.resolve(c.asked);
    if (c.member.empty()) {
      EXPECT_EQ(hit.offset, -1) << c.asked;
      continue;
    }
    // member() compares exactly, so this needs the pack's spelling: lower case, forward slashes
    // and the shortened name. The path asked for may differ in all three.
    const auto* m = g.member(c.member);
    ASSERT_NE(m, nullptr) << c.member;
    EXPECT_EQ(hit.offset, static_cast<int32_t>(m->data_offset)) << c.asked;
    EXPECT_EQ(hit.length, m->length_bytes) << c.asked;
    const size_t n = std::min<size_t>(m->length_bytes, 64);
    const std::vector<uint8_t> want(g.bytes.begin() + m->data_offset, g.bytes.begin() + m->data_offset + n);
    // read_on() continues from the file position that resolve() left, so no other read or lookup
    // may come between the two.
    EXPECT_EQ(g.read_on(static_cast<uint16_t>(n)), want) << c.asked;
  }
}

// Neither member lacks an extension, so the extension table has no entry to stand for "none". A
// bare name must then miss even where the same name exists with an extension.
TEST_P(PackLookup, FilesWithoutExtensionNeedAnEntryWithAZeroFirstByte) {
  media::PackSource s;
  s.files.push_back({"readme.txt", data_of("r", 5)});
  s.files.push_back({"sub/x.y", data_of("x", 5)});
  PackedGame g(s, GetParam());
  ASSERT_EQ(g.open(), 1);
  EXPECT_EQ(g.resolve("readme.txt").offset, static_cast<int32_t>(g.member("readme.txt")->data_offset));
  EXPECT_EQ(g.resolve("readme").offset, -1);
  EXPECT_EQ(g.resolve("readme.").offset, -1);
  EXPECT_EQ(g.resolve("sub/x").offset, -1);
}

TEST_P(PackLookup, ScansBlocksLongerThanTheWindow) {
  // Hundreds of files in one directory: the block runs over several windows, and entries
  // lie across the window's 1000-byte marks.
  media::PackSource s;
  const auto file_names = pack_testing::names(700, 1);
  // Two extensions and lengths from 0 to 4 are mixed, so a lookup that confuses neighbouring
  // entries shows up as a wrong offset or length.
  for (size_t i = 0; i < file_names.size(); ++i)
    s.files.push_back({"many/" + file_names[i] + (i % 3 ? ".dat" : ".an"), data_of(file_names[i], i % 5)});
  s.files.push_back({"before/first.dat", data_of("first", 3)});
  PackedGame g(s, GetParam());
  ASSERT_EQ(g.open(), 1);
  // Called only for its side effect: the first call to member() fills g.listing, which is empty
  // until then.
  g.member("");  // read the listing
  const media::PackListing::Directory* many = nullptr;
  for (const auto& d : g.listing.dirs)
    if (d.path == "many") many = &d;
  ASSERT_NE(many, nullptr);
  // The window moves by 1000 bytes, so its marks lie at multiples of 1000 in the block; the
  // test is only worth its name if entries lie across several of them.
  int straddles = 0;
  // An entry ends where the next one begins, so the last one, having no successor, is left out.
  for (size_t i = 0; i + 1 < many->entry_offsets.size(); ++i) {
    const uint32_t from = many->entry_offsets[i], to = many->entry_offsets[i + 1];
    // Compares the first and last byte of the entry. One from 995 to 1005 lies across a mark (0
    // against 1); one from 995 to 1000 ends at byte 999 and doesn't.
    if (from / 1000 != (to - 1) / 1000) ++straddles;
  }
  EXPECT_GE(straddles, 4);
  for (size_t i = 0; i < file_names.size(); ++i) {
    const std::string path = "many/" + file_names[i] + (i % 3 ? ".dat" : ".an");
    const PackedGame::Hit hit = g.resolve(path);
    ASSERT_EQ(hit.offset, static_cast<int32_t>(g.member(path)->data_offset)) << path;
    ASSERT_EQ(hit.length, i % 5) << path;
  }
  EXPECT_EQ(g.resolve("many/zzzzzzzz.dat").offset, -1);
  EXPECT_EQ(g.resolve("before/first.dat").length, 3u);
}

TEST_P(PackLookup, ReachesNameBlocksAtOffsetsOf32768AndMore) {
  media::PackSource s;
  const auto file_names = pack_testing::names(3600, 11);
  for (const auto& n : file_names) s.files.push_back({"aaa/" + n + ".bin", {}});
  s.files.push_back({"zzz/target.ani", data_of("target", 77)});
  s.files.push_back({"zzz/other.ani", data_of("other", 11)});
  PackedGame g(s, GetParam());
  ASSERT_EQ(g.open(), 1);
  g.member("");
  ASSERT_EQ(g.listing.dirs.back().path, "zzz");
  // Block offsets are 16 bits wide in the directory, and from 32768 on they would be negative if
  // taken as signed. The 3600 empty members in "aaa" exist to push the "zzz" block that far; the
  // assertion guards this if the names change.
  ASSERT_GE(g.listing.dirs.back().block_offset, 32768);
  EXPECT_EQ(g.resolve("zzz/target.ani").length, 77u);
  EXPECT_EQ(g.resolve("zzz/target.ani").offset,
            static_cast<int32_t>(g.member("zzz/target.ani")->data_offset));
  EXPECT_EQ(g.resolve("zzz/other.ani").length, 11u);
  EXPECT_EQ(g.resolve("zzz/missing.ani").offset, -1);
  // Steps of 211 sample 18 of the 3600 names, from the first to number 3587, and so reach deep
  // into the large block.
  for (size_t i = 0; i < file_names.size(); i += 211) {
    const std::string path = "aaa/" + file_names[i] + ".bin";
    EXPECT_EQ(g.resolve(path).offset, static_cast<int32_t>(g.member(path)->data_offset)) << path;
  }
}

TEST_P(PackLookup, TheFileLayerServesMembersAndFallsBackToLooseFiles) {
  PackedGame g(game_tree(), GetParam());
  g.dir.write("LOOSE.TXT", data_of("loose", 10));
  // The loose copy has 40 bytes and the packed one 3000, so the length tells which was opened
  // before and after pack_open.
  g.dir.write("INTROGRA/V2INTRO1.ANI", data_of("the loose one", 40));
  zolk::Program& p = g.p();
  // Before pack_open every file is loose.
  int16_t h = zolk::res_open(p, p.far_string("introgra/v2intro1.ani"), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(zolk::res_length(p, static_cast<uint16_t>(h)), 40);
  zolk::res_close(p, static_cast<uint16_t>(h));

  ASSERT_EQ(g.open(), 1);
  h = zolk::res_open(p, p.far_string("introgra/v2intro1.ani"), 0);
  ASSERT_EQ(h, static_cast<int16_t>(p.pack.member_handle));
  EXPECT_EQ(zolk::res_length(p, static_cast<uint16_t>(h)), 3000);
  const pc::FarPtr buf = p.rt.farmalloc(3000);
  EXPECT_EQ(zolk::res_read(p, static_cast<uint16_t>(h), buf, 2000), 2000);
  // Only 1000 bytes are left of the member, so the read stops there although the pack file goes
  // on. The next read gives 0, as at the end of a real file.
  EXPECT_EQ(zolk::res_read(p, static_cast<uint16_t>(h), buf + 2000, 2000), 1000);
  EXPECT_EQ(zolk::res_read(p, static_cast<uint16_t>(h), buf, 10), 0);
  std::vector<uint8_t> got(3000);
  p.mem().copy_out(buf.linear(), got.data(), got.size());
  EXPECT_EQ(got, data_of("introgra/v2intro1.ani", 3000));
  EXPECT_EQ(zolk::res_close(p, static_cast<uint16_t>(h)), 0);

  // This name isn't in the pack, so it must come from the directory with a handle of its own while
  // the pack stays open.
  h = zolk::res_open(p, p.far_string("loose.txt"), 0);
  ASSERT_GE(h, 0);
  EXPECT_NE(h, static_cast<int16_t>(p.pack.member_handle));
  EXPECT_EQ(zolk::res_length(p, static_cast<uint16_t>(h)), 10);
  zolk::res_close(p, static_cast<uint16_t>(h));
}

INSTANTIATE_TEST_SUITE_P(Forms, PackLookup,
                         testing::Values(Form{true, "C:\\"}, Form{true, "C:\\GAME"}, Form{false, "C:\\"},
                                         Form{false, "C:\\GAME"}),
                         [](const testing::TestParamInfo<Form>& i) {
                           // GoogleTest needs distinct names within a suite. The form and the
                           // directory together give four: EmsAtRoot, EmsInGame, ConvAtRoot and
                           // ConvInGame.
                           return pack_testing::form_name(i.param);
                         });

}  // namespace
