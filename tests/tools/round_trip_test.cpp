// Unpacking and building again gives back the same file: the demo's every image, animation,
// picture and speech file, and a set made from the example's PNGs and WAV. (A sheet whose
// images draw colour 0 comes back with the same drawing; undrawn and colour-0 pixels look
// alike once unpacked onto colour 0.) A song exported and built again plays the same notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "media/demo_media.h"
#include "pc/cmf_track.h"
#include "pc/memory.h"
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

// A song's notes as the driver plays them: start tick, key, velocity and the instrument record
// it sounds with, in order (the voice each lands on is the builder's choice).
std::vector<std::tuple<uint64_t, int, int, std::vector<uint8_t>>> notes_of(const std::vector<uint8_t>& cmf) {
  pc::Memory m;
  for (size_t i = 0; i < cmf.size(); ++i) m.write8(static_cast<uint32_t>(i), cmf[i]);
  const auto h = pc::CmfHeader::parse(m, 0, static_cast<uint16_t>(cmf.size()));
  EXPECT_TRUE(h);
  std::vector<std::tuple<uint64_t, int, int, std::vector<uint8_t>>> out;
  if (!h) return out;
  pc::MidiTrackReader track(&m, h->music_offset, static_cast<uint32_t>(cmf.size()));
  std::array<int, 16> program{};
  uint64_t tick = 0;
  uint32_t delta = 0;
  pc::MidiEvent e;
  while (track.read_delta(delta) && track.read_event(e) && !e.end_of_track()) {
    tick += delta;
    const int ch = e.status & 0x0F;
    if ((e.status & 0xF0) == 0xC0) program[static_cast<size_t>(ch)] = e.data1;
    if ((e.status & 0xF0) == 0x90 && e.data2) {
      const size_t at = h->instrument_offset + 16u * static_cast<size_t>(program[static_cast<size_t>(ch)]);
      out.emplace_back(tick, e.data1, e.data2,
                       std::vector<uint8_t>(cmf.begin() + static_cast<long>(at),
                                            cmf.begin() + static_cast<long>(at + 16)));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// song export, then song build with the line it prints: the same notes at the same ticks with
// the same instruments (the file itself differs: the builder lays the voices out anew).
TEST(RoundTripSong, ExportThenBuildGivesTheSameNotes) {
  testing_support::TempDir dir;
  media::write_demo_media(dir.path() / "game");
  tool("song build " + (fs::path(ZOLK_SOURCE_DIR) / "docs/example/tune.mid").string() + " " +
       (dir.path() / "tune.cmf").string());
  for (const fs::path& song : {dir.path() / "game/songs/v2intro.cmf", dir.path() / "tune.cmf"}) {
    const std::vector<uint8_t> original = bytes_of(song);
    const uint16_t clock = static_cast<uint16_t>(original[0x0C] | original[0x0D] << 8);
    const fs::path mid = dir.path() / "song.mid", bank = dir.path() / "song.ibk",
                   again = dir.path() / "again.cmf";
    tool("song export " + song.string() + " " + mid.string() + " --bank " + bank.string());
    tool("song build " + mid.string() + " " + again.string() + " --bank " + bank.string() + " --clock " +
         std::to_string(clock));
    const auto want = notes_of(original), got = notes_of(bytes_of(again));
    EXPECT_GT(want.size(), 10u) << song;
    EXPECT_TRUE(want == got) << song << ": " << want.size() << " notes, " << got.size() << " back";
  }
}

}  // namespace
