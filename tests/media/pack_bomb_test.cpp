// Packs whose tables declare far more than the file holds are refused before anything is
// listed or written; an ordinary pack of many files is not.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/pack_bomb.h"
#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "support/fixture.h"

namespace {

TEST(PackBomb, SharedNameBlocksAreRefusedBeforeTheyExpand) {
  struct Case {
    const char* what;
    media::PackBombShape shape;
  } cases[] = {
      {"billions of members", {65533, 8000, 16}},
      {"a few members of much data", {400, 1, 256 << 10}},
  };
  // Reading and extracting must each refuse the pack on their own. Extraction is given the default
  // limit for a pack of this size, and the directory must still be empty afterwards.
  for (const Case& c : cases) {
    const auto bomb = media::pack_bomb(c.shape);
    EXPECT_THROW(media::read_pack(bomb), media::PackTooLarge) << c.what;
    testing_support::TempDir dest;
    EXPECT_THROW(media::extract_pack(bomb, dest.path(), media::default_pack_limit(bomb.size())),
                 media::PackTooLarge)
        << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dest.path())) << c.what << ": written before it was refused";
  }
  // Within a limit that allows it, the second is an ordinary pack.
  const auto bomb = media::pack_bomb({400, 1, 256 << 10});
  // The limit here is 1 GiB. The pack declares 400 members of 256 KiB, 104,857,600 bytes in all,
  // and so fits.
  const auto totals = media::pack_totals(bomb, 1ull << 30);
  EXPECT_EQ(totals.members, 400u);
  EXPECT_EQ(totals.data_bytes, 400u * (256 << 10));
}

TEST(PackBomb, AnOrdinaryPackOfSevenHundredFilesListsAndExtracts) {
  // Sizes run from 1 byte to 99 * 7 + 1 = 694, so no file is empty and files in one directory
  // differ in length.
  media::PackSource source;
  for (int d = 0; d < 7; ++d)
    for (int f = 0; f < 100; ++f)
      source.files.push_back({"dir" + std::to_string(d) + "/file" + std::to_string(f) + ".dat",
                              std::vector<uint8_t>(static_cast<size_t>(f) * 7 + 1, static_cast<uint8_t>(f))});
  const auto pack = media::build_pack(source);
  EXPECT_EQ(media::read_pack(pack).members.size(), 700u);
  testing_support::TempDir dest;
  size_t reports = 0;
  media::extract_pack(pack, dest.path(), media::default_pack_limit(pack.size()),
                      [&](const media::PackTotals& done, const media::PackTotals& total) {
                        // Progress is reported once per member, hence 700 calls, and the count
                        // done may reach the total but not pass it.
                        ++reports;
                        EXPECT_LE(done.members, total.members);
                      });
  EXPECT_EQ(reports, 700u);
  EXPECT_EQ(std::filesystem::file_size(dest.path() / "dir6" / "file99.dat"), 99u * 7 + 1);
}

}  // namespace
