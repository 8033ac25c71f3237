/*
 * Checks what pack_open leaves behind: which lookup routine is installed, how many EMS pages are
 * held, and what happens when the pack can't be used. Each test builds a fresh machine through
 * PackedGame, then calls open() and resolve() and reads the program's pack state and the EMS
 * driver's counters. Pages are taken at open and return only when the runtime finishes, so the
 * tests call finish(0) before expecting a full count. Lookups borrow the page frame and must put
 * back what another user had mapped there.
 */
#include <gtest/gtest.h>

#include "data/ems.h"
#include "data/files.h"
#include "data/pack.h"
#include "pack_fixture.h"

namespace {

using pack_testing::data_of;
using pack_testing::Form;
using pack_testing::PackedGame;

std::vector<uint8_t> small_pack() {
  media::PackSource s;
  s.files.push_back({"introgra/v2intro1.ani", data_of("a", 100)});
  s.files.push_back({"zolkvar.dat", data_of("z", 10)});
  return media::build_pack(s);
}

pc::EmsDriver& ems_of(PackedGame& g) { return g.machine().device<pc::EmsDriver>(); }

TEST(PackOpen, TakesFourEmsPagesAndGivesThemBackAtExit) {
  PackedGame g(small_pack(), Form{true, "C:\\"});
  ASSERT_EQ(g.open(), 1);
  EXPECT_EQ(g.p().pack.pack_lookup, &zolk::lookup_ems);
  EXPECT_EQ(ems_of(g).free_pages(), ems_of(g).total_pages() - 4);
  EXPECT_EQ(g.resolve("introgra/v2intro1.ani").length, 100u);
  g.p().rt.finish(0);
  EXPECT_EQ(ems_of(g).free_pages(), ems_of(g).total_pages());
  EXPECT_EQ(ems_of(g).open_handles(), 0u);
}

// The machine has only three pages in all. The fallback must not keep any of them, so all three
// are still free after opening and a lookup.
TEST(PackOpen, FallsBackToTheConventionalFormWithoutFourFreePages) {
  PackedGame g(small_pack(), Form{true, "C:\\"}, 3);
  ASSERT_EQ(g.open(), 1);
  EXPECT_EQ(g.p().pack.pack_lookup, &zolk::lookup_conv);
  EXPECT_EQ(g.resolve("introgra/v2intro1.ani").length, 100u);
  EXPECT_EQ(ems_of(g).free_pages(), 3);
}

TEST(PackOpen, AMissingPackOrAWrongMagicLeavesEveryFileLoose) {
  struct Case {
    const char* what;
    bool ems;
    bool present;
    // The form is chosen even when opening fails, so the expected routine depends on ems alone.
    zolk::PackLookup lookup;
  };
  const Case cases[] = {
      {"missing, EMS", true, false, &zolk::lookup_ems},
      {"wrong magic, EMS", true, true, &zolk::lookup_ems},
      {"missing, conventional", false, false, &zolk::lookup_conv},
      {"wrong magic, conventional", false, true, &zolk::lookup_conv},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pack = small_pack();
    pack[7] = 0x1B;  // "RESDTIN" followed by 1Bh
    PackedGame g(pack, Form{c.ems, "C:\\"});
    // The fixture's constructor writes the pack, so it can only be removed afterwards, and that
    // has to happen before open().
    if (!c.present) std::filesystem::remove(g.dir.path() / "zolkdata.PC");
    g.dir.write("INTROGRA/V2INTRO1.ANI", data_of("loose", 5));
    EXPECT_EQ(g.open(), 0) << c.what;
    EXPECT_EQ(g.p().pack.pack_lookup, c.lookup) << c.what;
    EXPECT_EQ(g.p().pack.member_handle, 0) << c.what;
    EXPECT_EQ(g.p().pack.extensions.count, 0) << c.what;
    EXPECT_EQ(g.resolve("introgra/v2intro1.ani").offset, -1) << c.what;
    // The loose copy has 5 bytes and the packed member 100, so the length shows which one was
    // opened.
    const int16_t h = zolk::res_open(g.p(), g.p().far_string("introgra/v2intro1.ani"), 0);
    ASSERT_GE(h, 0) << c.what;
    EXPECT_EQ(zolk::res_length(g.p(), static_cast<uint16_t>(h)), 5) << c.what;
    if (c.ems) {
      // The pages taken before the magic was seen stay taken until the program ends.
      EXPECT_EQ(ems_of(g).free_pages(), ems_of(g).total_pages() - 4) << c.what;
      g.p().rt.finish(0);
      EXPECT_EQ(ems_of(g).free_pages(), ems_of(g).total_pages()) << c.what;
    }
  }
}

TEST(PackOpen, EmsLookupsGiveOtherUsersTheirPagesBack) {
  PackedGame g(small_pack(), Form{true, "C:\\"});
  zolk::Program& p = g.p();
  // Another user's logical page 1 in physical page 0, before and after the pack's work.
  const int32_t other = zolk::ems_alloc(p, 2);
  ASSERT_NE(other, -1);
  ASSERT_EQ(zolk::ems_map_pages(p, static_cast<uint16_t>(other), 1, 1), 0);
  const pc::FarPtr page0{p.ems.ems_frame, 0};
  // Marks the other user's page through the frame. Reading 5Ah back later proves that this very
  // page is mapped again, after loading, after a hit and after both kinds of miss.
  p.mem().write8(page0, 0x5A);
  ASSERT_EQ(g.open(), 1);
  EXPECT_EQ(p.mem().read8(page0), 0x5A);
  EXPECT_EQ(g.resolve("introgra/v2intro1.ani").length, 100u);
  EXPECT_EQ(p.mem().read8(page0), 0x5A);
  EXPECT_EQ(g.resolve("introgra/absent.ani").offset, -1);
  EXPECT_EQ(g.resolve("absent/v2intro1.ani").offset, -1);
  EXPECT_EQ(p.mem().read8(page0), 0x5A);
  // 4000h is the start of the frame's second 16 KB page. It had no mapping before the pack was
  // opened, and none may be left over.
  EXPECT_EQ(p.mem().read8(pc::FarPtr{p.ems.ems_frame, 0x4000}), 0xFF);  // nothing mapped there
}

TEST(PackOpen, PathsLongerThan58CharactersAreNeverInThePack) {
  media::PackSource s;
  const std::string dirs = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/";  // 54 characters
  // 54 + 4 = 58 characters is the longest path that is found; the next member has 59. Both are in
  // the pack, so only the length of the asked path explains the miss.
  s.files.push_back({dirs + "ab.c", data_of("58", 1)});
  s.files.push_back({dirs + "abc.d", data_of("59", 1)});
  for (bool ems : {true, false}) {
    PackedGame g(s, Form{ems, "C:\\"});
    ASSERT_EQ(g.open(), 1);
    EXPECT_EQ(g.resolve(dirs + "ab.c").length, 1u);
    EXPECT_EQ(g.resolve(dirs + "abc.d").offset, -1);
  }
}

TEST(PackOpen, LookupsBeforePackOpenFindNothing) {
  PackedGame g(small_pack(), Form{true, "C:\\"});
  // The initial routine answers -1 without touching EMS, which is why the trace still shows just
  // the two detection calls after the lookup.
  EXPECT_EQ(g.p().pack.pack_lookup, &zolk::lookup_none);
  EXPECT_EQ(g.resolve("introgra/v2intro1.ani").offset, -1);
  EXPECT_EQ(g.machine().trace().seq(pc::trace_key::kEmsCalls).size(), 2u);  // detection only
}

}  // namespace
