// The English meaning of each of the program's endings, read back from whole headless runs on
// game folders that fail in each of its ways.
#include <gtest/gtest.h>

#include <functional>

#include "host/headless/headless_run.h"
#include "host/program_message.h"
#include "media/test_media.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

struct Ending {
  const char* name;
  std::function<void(const TempDir&)> make;
  int exit_code;
  const char* meaning_holds;  // a piece of the meaning that names what went wrong
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

void demo_without(const TempDir& dir, const std::string& relative) {
  media::write_test_media(dir.path());
  std::filesystem::remove(dir.path() / relative);
}

const Ending kEndings[] = {
    {"NoGameFolder", [](const TempDir&) {}, 3, "no game here: ZOLKVAR.DAT not found in "},
    {"FileMissing", [](const TempDir& d) { demo_without(d, "introgra/v2intro1.ani"); }, 3,
     "the file introgra/v2intro1.ani is missing"},
    {"FileDamaged",
     [](const TempDir& d) {
       media::write_test_media(d.path());
       d.write("introgra/v2intro1.ani", {1, 2, 3});
     },
     3, "is damaged"},
    {"SettingMissing",
     [](const TempDir& d) {
       d.write_config({{"SB_IO", 0x220}, {"SB_INT", 7}});
     },
     5, "the setting MUSIK is missing from ZOLKVAR.DAT"},
    {"OutOfMemory", [](const TempDir& d) { d.write("ZOLKVAR.DAT", {}); }, 2,
     "not enough memory: the program asked for 0 bytes"},
};

class ProgramMessage : public testing::TestWithParam<Ending> {};

TEST_P(ProgramMessage, SaysInEnglishWhatTheEndingMeans) {
  const Ending& e = GetParam();
  TempDir dir;
  e.make(dir);
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  o.max_retraces = 100000;
  const host::HeadlessResult r = host::run_headless(o);
  ASSERT_EQ(r.exit_code, e.exit_code);
  const std::string meaning = host::program_message_meaning(r.exit_code, r.text_screen, dir.path().string());
  EXPECT_NE(meaning.find(e.meaning_holds), std::string::npos) << meaning;
  const std::string report =
      host::program_message_report("zolk", r.exit_code, r.text_screen, dir.path().string());
  // The program's own German line comes first, as it showed it, then the meaning.
  EXPECT_NE(report.find("  " + host::message_lines(r.text_screen).at(0) + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("zolk: " + meaning + "\n"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramMessage, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

TEST(ProgramMessage, NormalEndSaysNothing) {
  EXPECT_EQ(host::program_message_report("zolk", 0, {"anything"}, "/x"), "");
}

}  // namespace
