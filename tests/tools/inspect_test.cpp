// zolktool inspect --json: every file with its origin, a damaged file's finding beside it, and
// frame hashes that a run of the program shows: each frame of v2intro2 and v2intro3, hashed at
// its place on black in its palette, is a frame of the run's --hashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "media/demo_media.h"
#include "support/command.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

testing_support::CommandResult tool(const std::string& args) {
  return testing_support::run_command(std::string(ZOLKTOOL) + " " + args);
}

// The hashes listed for `path` in the JSON (its "images" entries, in order).
std::vector<std::string> hashes_of(const std::string& json, const std::string& path) {
  const size_t at = json.find("{\"path\":\"" + path + "\"");
  if (at == std::string::npos) return {};
  const size_t end = json.find("\"findings\"", at);
  const std::string part = json.substr(at, end - at);
  std::vector<std::string> out;
  static const std::regex hash("\"hash\":\"([0-9a-f]{16})\"");
  for (std::sregex_iterator it(part.begin(), part.end(), hash), none; it != none; ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(Inspect, FramesHashAsTheRunShowsThemAndFindingsStandBesideTheirFile) {
  testing_support::TempDir dir;
  const fs::path game = dir.path() / "game";
  media::write_demo_media(game);
  const auto r = tool("inspect " + game.string() + " --json");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* p : {"ZOLKVAR.DAT", "songs/v2intro.cmf", "samples/intro.voc", "introgra/intropic.pic",
                        "introgra/introcrd.gra"})
    EXPECT_NE(r.out.find(std::string("{\"path\":\"") + p + "\""), std::string::npos) << p;
  EXPECT_NE(r.out.find("\"origin\":\"pack\""), std::string::npos);

  const fs::path hashes = dir.path() / "run.txt";
  ASSERT_EQ(tool("run --no-sb --max-retraces 2500 --hashes " + hashes.string() + " " + game.string()).code,
            124);
  std::ifstream in(hashes);
  std::set<std::string> shown;
  for (std::string line; std::getline(in, line);) shown.insert(line);
  for (const char* p : {"introgra/v2intro2.ani", "introgra/v2intro3.ani"}) {
    const std::vector<std::string> frames = hashes_of(r.out, p);
    EXPECT_GE(frames.size(), 28u) << p;
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(shown.count(frames[k])) << p << " frame " << k + 1;
  }

  // A damaged sheet: check's finding is listed with the file.
  fs::remove(game / "zolkdata.PC");
  std::fstream sheet(game / "introgra/introadg.gra", std::ios::in | std::ios::out | std::ios::binary);
  sheet.seekp(2);
  sheet.put('x');
  sheet.close();
  const auto damaged = tool("inspect " + game.string() + " --json");
  ASSERT_EQ(damaged.code, 0) << damaged.out;
  const size_t at = damaged.out.find("{\"path\":\"introgra/introadg.gra\"");
  ASSERT_NE(at, std::string::npos);
  const size_t next = damaged.out.find("{\"path\":", at + 1);
  EXPECT_NE(damaged.out.substr(at, next - at).find("\"level\":\"error\""), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("\"origin\":\"loose\""), std::string::npos);
}

}  // namespace
