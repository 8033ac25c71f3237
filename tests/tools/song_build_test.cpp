// song build with songs of thousands of notes: one that fits plays in the run to its end (its
// music sounds long after the first 24 KiB of the song have played), and check lists it; one
// past 65535 bytes is refused with how many notes to leave out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/demo_media.h"
#include "support/command.h"
#include "support/midi_builder.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CommandResult;

CommandResult run_tool(const std::string& args) {
  return testing_support::run_command(std::string(ZOLKTOOL) + " " + args);
}

// `notes` notes in three tracks that overlap (three voices sound at once), each track a note
// every 11 ticks at 960 ticks a second.
std::vector<uint8_t> many_notes(int notes) {
  std::vector<testing_support::MidiTrack> tracks(3);
  for (int i = 0; i < notes; ++i) {
    const int track = i % 3;
    const bool first = i < 3;
    tracks[static_cast<size_t>(track)].note(first ? static_cast<uint32_t>(4 * track) : 2,
                                            static_cast<uint8_t>(track), static_cast<uint8_t>(48 + i % 30),
                                            9);
  }
  return testing_support::midi_file(1, 480, tracks);
}

class SongBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
        ("zolk_song_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write_midi(int notes) {
    const fs::path p = dir_ / "song.mid";
    const std::vector<uint8_t> b = many_notes(notes);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return p;
  }
  fs::path dir_;
};

// The loudness of a 16-bit stereo WAV between two times (its data chunk right after a
// 44-byte header, as the run writes it).
double rms(const fs::path& wav, double from_s, double to_s, int rate) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> b{std::istreambuf_iterator<char>(in), {}};
  const size_t first = 44 + static_cast<size_t>(from_s * rate) * 4,
               last = 44 + static_cast<size_t>(to_s * rate) * 4;
  double sum = 0;
  size_t n = 0;
  for (size_t at = first; at + 2 <= last && at + 2 <= b.size(); at += 2, ++n) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    sum += static_cast<double>(v) * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

TEST_F(SongBuild, FiveThousandNotesPlayInTheRunAndCheckListsThem) {
  const fs::path game = dir_ / "game";
  media::write_demo_media(game);
  fs::remove(game / "zolkdata.PC");
  const CommandResult built =
      run_tool("song build " + write_midi(5000).string() + " " + (game / "songs/v2intro.cmf").string());
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_NE(built.out.find("5000 notes on 3 of the 9 FM voices (channels 1,2,3)"), std::string::npos)
      << built.out;
  ASSERT_GT(fs::file_size(game / "songs/v2intro.cmf"), 24576u);

  const CommandResult checked = run_tool("check " + game.string());
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_NE(checked.out.find("5000 notes on 3 voices (channels 1-3)"), std::string::npos) << checked.out;

  const fs::path wav = dir_ / "run.wav";
  const CommandResult run =
      run_tool("run --rate 8000 --max-retraces 3000 --wav " + wav.string() + " " + game.string());
  ASSERT_EQ(run.code, 124) << run.out;  // stopped at 3000 retraces, some 43 s in
  EXPECT_GT(rms(wav, 30, 40, 8000), 100) << "no music after 30 s";
}

TEST_F(SongBuild, ASongPastWhatTheProgramHandsOverIsRefusedWithWhatToLeaveOut) {
  const CommandResult built =
      run_tool("song build " + write_midi(12000).string() + " " + (dir_ / "out.cmf").string());
  EXPECT_EQ(built.code, 1) << built.out;
  EXPECT_NE(built.out.find("leave out its last"), std::string::npos) << built.out;
  EXPECT_FALSE(fs::exists(dir_ / "out.cmf"));
}

}  // namespace
