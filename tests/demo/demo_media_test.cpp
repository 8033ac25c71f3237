// The demo media set: what each file must be for the program to show it as meant, and whole
// runs of the program on it, with and without the pack and expanded memory, to a normal end.
#include "media/demo_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "host/headless/headless_run.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "pc/cmf_track.h"

namespace media {
namespace {

using Bytes = std::vector<uint8_t>;

class DemoMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new std::map<std::string, Bytes>;
    for (auto& f : demo_media_files()) (*files_)[f.path] = std::move(f.data);
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  static const Bytes& file(const std::string& path) { return files_->at(path); }

  static std::map<std::string, Bytes>* files_;
};
std::map<std::string, Bytes>* DemoMedia::files_ = nullptr;

uint32_t u32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST_F(DemoMedia, EveryFileTheProgramReadsIsThere) {
  const std::set<std::string> wanted = {
      "songs/v2intro.cmf",     "samples/intro.voc",     "introgra/v2intro1.ani", "introgra/v2intro2.ani",
      "introgra/v2intro3.ani", "introgra/v2intro5.ani", "introgra/v2intro6.ani", "introgra/v2intro7.ani",
      "introgra/introptr.gra", "introgra/introlbs.gra", "introgra/introadg.gra", "introgra/intropic.pic",
      "introgra/introtxt.gra", "introgra/introcrd.gra"};
  std::set<std::string> have;
  for (const auto& [path, data] : *files_) {
    have.insert(path);
    EXPECT_FALSE(data.empty()) << path;
  }
  EXPECT_EQ(have, wanted);
}

TEST_F(DemoMedia, AnimationsHaveTheFramesTheirPlayersNeed) {
  struct Case {
    const char* path;
    size_t min_frames;
  };
  for (Case c : {Case{"introgra/v2intro1.ani", 2}, Case{"introgra/v2intro2.ani", 2},
                 Case{"introgra/v2intro3.ani", 40}, Case{"introgra/v2intro5.ani", 2}}) {
    AniContents ani = read_ani(file(c.path));
    EXPECT_GE(ani.frames.size(), c.min_frames) << c.path;
    // Drawn at (0, 32) inside the band of rows 32..143, which is cleared between scenes.
    for (const auto& frame : ani.frames) {
      auto size = pksc_dimensions(frame);
      ASSERT_TRUE(size) << c.path;
      EXPECT_LE(size->first, 320) << c.path;
      EXPECT_LE(size->second, 112) << c.path;
    }
  }
  // The credits address the corner and backdrop frames within the first 64 KiB, and take the
  // frame count from the corner file alone.
  const Bytes& corner = file("introgra/v2intro6.ani");
  const Bytes& back = file("introgra/v2intro7.ani");
  EXPECT_EQ(read_ani(corner).frames.size(), read_ani(back).frames.size());
  for (const Bytes* ani : {&corner, &back}) {
    const uint32_t entries = (u32(*ani, 0) & 0xFFFF) / 4;
    for (uint32_t k = 1; k + 1 < entries; ++k) EXPECT_LT(u32(*ani, k * 4), 65536u) << k;
  }
}

TEST_F(DemoMedia, PointersFitTheSixteenPixelSquareTheTitleErases) {
  auto images = read_sprite_sheet(file("introgra/introptr.gra"));
  ASSERT_EQ(images.size(), 3u);
  for (const auto& img : images) {
    auto size = pksc_dimensions(img);
    ASSERT_TRUE(size);
    EXPECT_LE(size->first, 16);
    EXPECT_LE(size->second, 16);
  }
  EXPECT_EQ(read_sprite_sheet(file("introgra/introtxt.gra")).size(), 7u);
  EXPECT_EQ(read_sprite_sheet(file("introgra/introcrd.gra")).size(), 2u);
  EXPECT_EQ(read_sprite_sheet(file("introgra/introlbs.gra")).size(), 2u);
  EXPECT_EQ(read_sprite_sheet(file("introgra/introadg.gra")).size(), 1u);
  // Zoomed about (160, 88): every shown image fits the screen above the bottom rows.
  for (const char* sheet :
       {"introgra/introtxt.gra", "introgra/introcrd.gra", "introgra/introlbs.gra", "introgra/introadg.gra"})
    for (const auto& img : read_sprite_sheet(file(sheet))) {
      auto size = pksc_dimensions(img);
      ASSERT_TRUE(size) << sheet;
      EXPECT_LE(size->first, 320) << sheet;
      EXPECT_LE(size->second, 176) << sheet;
    }
}

TEST_F(DemoMedia, TheSongLastsOverAMinuteAndTheSpeechAFewSeconds) {
  const Bytes& cmf = file("songs/v2intro.cmf");
  pc::Memory mem;
  mem.copy_in(0, cmf.data(), cmf.size());
  auto header = pc::CmfHeader::parse(mem, 0, static_cast<uint16_t>(cmf.size()));
  ASSERT_TRUE(header);
  pc::MidiTrackReader track(&mem, header->music_offset, static_cast<uint32_t>(cmf.size()));
  uint64_t ticks = 0, notes = 0;
  uint32_t delta = 0;
  pc::MidiEvent event;
  while (track.read_delta(delta) && track.read_event(event)) {
    ticks += delta;
    notes += (event.status & 0xF0) == 0x90 && event.data2 > 0;
  }
  EXPECT_GE(static_cast<double>(ticks) / header->ticks_per_second, 60.0);
  EXPECT_GT(notes, 200u);

  const Bytes& voc = file("samples/intro.voc");
  ASSERT_GT(voc.size(), 26u + 4);
  EXPECT_EQ(std::string(voc.begin(), voc.begin() + 19), "Creative Voice File");
  EXPECT_EQ(voc[26], 1);  // one sound data block
  const double seconds = static_cast<double>(voc.size() - 26 - 6) / 11025.0;
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 15.0);
}

// Whole runs on the written set.
class DemoRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("zolk_demo_" + std::to_string(::getpid())));
    std::filesystem::remove_all(*dir_);
    write_demo_media(*dir_);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  static host::HeadlessOptions options(const std::filesystem::path& game_dir) {
    host::HeadlessOptions o;
    o.machine.game_dir = game_dir;
    o.max_retraces = 20000;
    return o;
  }
  static host::ScriptEvent mouse(uint64_t retrace, int x, int y) {
    host::ScriptEvent e;
    e.retrace = retrace;
    e.kind = host::ScriptEvent::Kind::kMouse;
    e.x = x;
    e.y = y;
    return e;
  }
  static host::ScriptEvent buttons(uint64_t retrace, uint8_t mask) {
    host::ScriptEvent e;
    e.retrace = retrace;
    e.kind = host::ScriptEvent::Kind::kButtons;
    e.buttons = mask;
    return e;
  }
  // A copy of the set without the pack, so every file is read loose.
  static std::filesystem::path loose_copy() {
    auto loose = *dir_ / ".." / (dir_->filename().string() + "_loose");
    std::filesystem::remove_all(loose);
    std::filesystem::copy(*dir_, loose, std::filesystem::copy_options::recursive);
    std::filesystem::remove(loose / "zolkdata.PC");
    return loose;
  }

  static std::filesystem::path* dir_;
};
std::filesystem::path* DemoRun::dir_ = nullptr;

TEST_F(DemoRun, TheWholeSequenceEndsNormallyWithAndWithoutThePackAndExpandedMemory) {
  const auto loose = loose_copy();
  struct Case {
    bool pack, ems;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    host::HeadlessOptions o = options(c.pack ? *dir_ : loose);
    o.machine.ems = c.ems;
    host::HeadlessResult r = host::run_headless(o);
    SCOPED_TRACE(testing::Message() << "pack " << c.pack << ", EMS " << c.ems);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.stopped);
    // Intro, 770 title frames, then the seven credit stages: more than a minute.
    EXPECT_GT(r.retraces, 4000u);
    EXPECT_EQ(r.mode_sets, (std::vector<uint32_t>{0x13, 0x03}));
    EXPECT_FALSE(r.fx_resident);
    for (const auto& row : r.text_screen) EXPECT_EQ(row, "");
  }
  std::filesystem::remove_all(loose);
}

TEST_F(DemoRun, TheFirstSceneLightsEveryCyclingGroupWhileTheSpeechPlays) {
  host::HeadlessOptions o = options(*dir_);
  o.max_retraces = 400;
  pc::Frame shown;
  o.shots.push_back({350, [&shown](const pc::Frame& f) { shown = f; }});
  host::run_headless(o);
  std::map<int, int> pixels_of;  // cycling entry -> pixels showing it
  for (uint8_t p : shown.pixels)
    if (p >= 246 && p <= 254) ++pixels_of[p];
  for (int entry = 246; entry <= 254; ++entry) EXPECT_GT(pixels_of[entry], 3) << entry;
  // Each group's three colours differ, so turning them shows.
  for (int group : {246, 249, 252}) {
    std::set<std::array<uint8_t, 3>> colours;
    for (int e = group; e < group + 3; ++e)
      colours.insert({shown.dac[e * 3], shown.dac[e * 3 + 1], shown.dac[e * 3 + 2]});
    EXPECT_EQ(colours.size(), 3u) << group;
  }
}

TEST_F(DemoRun, TheButtonsLieExactlyOverTheHotSpotsAndEachLeadsOn) {
  host::HeadlessOptions o = options(*dir_);
  // 'x' skips the intro at its first poll, after the fade-in; the title is up from about
  // retrace 240. Then showcase 2, showcase 3 and the credits, each by a click.
  o.script.push_back({5, host::ScriptEvent::Kind::kKey, 0x2D78});
  for (auto [at, x] : {std::pair<uint64_t, int>{400, 180}, {1300, 270}, {1900, 100}}) {
    o.script.push_back(mouse(at, x, 150));
    o.script.push_back(buttons(at + 2, 1));
    o.script.push_back(buttons(at + 4, 0));
  }
  std::map<uint64_t, pc::Frame> shown;
  for (uint64_t at : {350, 800, 1500, 1750})
    o.shots.push_back({at, [&shown, at](const pc::Frame& f) { shown[at] = f; }});
  host::HeadlessResult r = host::run_headless(o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.stopped);
  EXPECT_GT(r.retraces, 4000u);  // the credits ran to their end after the third click

  const pc::Frame& title = shown[350];
  ASSERT_EQ(title.mode, 0x13);
  auto px = [](const pc::Frame& f, int x, int y) { return f.pixels[static_cast<size_t>(y) * 320 + x]; };
  const uint8_t border = px(title, 64, 150);
  struct Edge {
    int inside, outside;
  };
  for (Edge e :
       {Edge{64, 63}, Edge{143, 144}, Edge{149, 148}, Edge{228, 229}, Edge{234, 233}, Edge{313, 314}}) {
    EXPECT_EQ(px(title, e.inside, 150), border) << e.inside;
    EXPECT_NE(px(title, e.outside, 150), border) << e.outside;
  }
  for (int x : {70, 160, 250}) {
    EXPECT_EQ(px(title, x, 136), border) << x;
    EXPECT_EQ(px(title, x, 163), border) << x;
    EXPECT_NE(px(title, x, 135), border) << x;
    EXPECT_NE(px(title, x, 164), border) << x;
  }
  // The showcases clear the buttons' rows; the title comes back between them.
  EXPECT_EQ(px(shown[800], 100, 150), 0);
  EXPECT_EQ(px(shown[1500], 100, 150), 0);
  EXPECT_EQ(px(shown[1750], 64, 150), border);
}

}  // namespace
}  // namespace media
