// song render plays a song through the FX driver and the FM chip: every note of the song is a
// note of its voice (or, in rhythm mode, of its drum), and the sound starts with the first one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "media/cmf_reader.h"
#include "media/cmf_writer.h"
#include "media/demo_media.h"
#include "support/command.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SongRender, EveryNoteSoundsOnItsVoiceOrDrumFromItsStart) {
  media::CmfSong demo;
  for (const media::DemoFile& f : media::demo_media_files())
    if (f.path == "songs/v2intro.cmf") demo = media::read_cmf(f.data);
  ASSERT_FALSE(demo.instruments.empty());
  media::CmfSong song;
  song.ticks_per_second = 100;
  song.instruments = demo.instruments;
  song.rhythm_mode = true;
  song.notes = {{50, 40, 0, 60, 100},
                {60, 20, 0, 64, 100},
                {120, 30, 2, 67, 100},
                {150, 10, 11, 36, 100},
                {170, 10, 15, 42, 100}};
  testing_support::TempDir dir;
  const fs::path cmf = dir.path() / "song.cmf", wav = dir.path() / "song.wav";
  {
    const std::vector<uint8_t> bytes = media::write_cmf(song);
    std::ofstream(cmf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto r = testing_support::run_command(std::string(ZOLKTOOL) + " song render " + cmf.string() + " " +
                                              wav.string() + " --rate 10000");
  ASSERT_EQ(r.code, 0) << r.out;
  // Channel 1 plays two notes one after the other on voice 1, channel 3 one on voice 3, and the
  // rhythm channels 12 and 16 the bass drum and the hi-hat.
  EXPECT_NE(r.out.find(", 5 notes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  voice 1   2 notes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  voice 3   1 notes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  bass drum 1 notes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  hi-hat    1 notes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(the song 1.8 s)"), std::string::npos) << r.out;

  // Silent before the first note at 0.5 s, sounding right after it.
  const std::vector<uint8_t> bytes = slurp(wav);
  ASSERT_GT(bytes.size(), 44u);
  size_t first = 0;
  for (size_t at = 44; at + 1 < bytes.size(); at += 2)
    if (std::abs(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8)) > 64) {
      first = (at - 44) / 4;
      break;
    }
  EXPECT_NEAR(static_cast<double>(first) / 10000, 0.5, 0.01);
}

}  // namespace
