// Unpacking and building again gives back the same file: the demo's every image, animation,
// picture and speech file, and a set made from the example's PNGs and WAV. (A sheet whose
// images draw colour 0 comes back with the same drawing; undrawn and colour-0 pixels look
// alike once unpacked onto colour 0.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/demo_media.h"
#include "support/command.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void tool(const std::string& args) {
  const auto r = testing_support::run_command(std::string(ZOLKTOOL) + " " + args);
  ASSERT_EQ(r.code, 0) << args << "\n" << r.out;
}

std::string frames_in(const fs::path& dir, const char* prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& n : names) list += " " + n;
  return list;
}

// `file` unpacked into `work` and built again; the result's path.
fs::path round_trip(const fs::path& file, const fs::path& work) {
  const std::string ext = file.extension().string();
  const fs::path unpacked = work / (file.stem().string() + "_unpacked");
  const fs::path again = work / "again" / file.filename();
  fs::create_directories(again.parent_path());
  if (ext == ".ani") {
    tool("ani unpack " + file.string() + " " + unpacked.string());
    tool("ani build " + again.string() + frames_in(unpacked, "frame_"));
  } else if (ext == ".gra") {
    tool("gra unpack " + file.string() + " " + unpacked.string());
    tool("gra build " + again.string() + frames_in(unpacked, "image_") + " --transparent 0");
  } else if (ext == ".pic") {
    tool("pic decode " + file.string() + " --png " + unpacked.string() + ".png");
    tool("pic encode " + unpacked.string() + ".png " + again.string());
  } else {
    tool("voice decode " + file.string() + " " + unpacked.string() + ".wav");
    tool("voice encode " + unpacked.string() + ".wav " + again.string());
  }
  return again;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, DemoFileComesBackByteForByte) {
  testing_support::TempDir dir;
  media::write_demo_media(dir.path() / "game");
  const fs::path file = dir.path() / "game" / GetParam();
  const fs::path again = round_trip(file, dir.path());
  EXPECT_EQ(bytes_of(again), bytes_of(file)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Demo, RoundTrip,
                         ::testing::Values("introgra/v2intro1.ani", "introgra/v2intro2.ani",
                                           "introgra/v2intro3.ani", "introgra/v2intro5.ani",
                                           "introgra/v2intro6.ani", "introgra/v2intro7.ani",
                                           "introgra/introptr.gra", "introgra/introlbs.gra",
                                           "introgra/introadg.gra", "introgra/introtxt.gra",
                                           "introgra/introcrd.gra", "introgra/intropic.pic",
                                           "samples/intro.voc"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = fs::path(i.param).stem().string();
                           return n;
                         });

// A set of our own from the worked example's inputs: built, then round-tripped.
TEST(RoundTripMade, FromPngsAndAWav) {
  testing_support::TempDir dir;
  const fs::path ex = fs::path(ZOLK_SOURCE_DIR) / "docs/example";
  const fs::path made = dir.path() / "made";
  fs::create_directories(made);
  tool("ani build " + (made / "v2intro1.ani").string() + frames_in(ex, "sunrise_"));
  tool("ani build " + (made / "v2intro6.ani").string() + frames_in(ex, "sunrise_"));
  tool("pic encode " + (ex / "title.png").string() + " " + (made / "intropic.pic").string());
  tool("gra build " + (made / "introlbs.gra").string() + frames_in(ex, "sunrise_") + " --transparent 0");
  tool("voice encode " + (ex / "hello.wav").string() + " " + (made / "intro.voc").string());
  for (const char* name : {"v2intro1.ani", "v2intro6.ani", "intropic.pic", "introlbs.gra", "intro.voc"}) {
    const fs::path again = round_trip(made / name, dir.path());
    EXPECT_EQ(bytes_of(again), bytes_of(made / name)) << name;
  }
}

}  // namespace
