/*
 * Checks the animation table readers, the three players and the loader on an emulated machine.
 * Test files are built in memory with frame k as a single dot of colour k, so the pixel at (0, 32)
 * tells which frame is on screen. A retrace listener samples that pixel and counts retraces, which
 * turns timing into exact numbers. Tests place a file, reset the counts, run a player and then
 * compare counts, pixel and DAC.
 */
#include "anim/anim.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "data/loader.h"
#include "gfx/screen.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "pc/vga.h"
#include "support/fixture.h"
#include "support/program_fixture.h"

namespace zolk {
namespace {

using media::Bytes;
using testing_support::ProgramOnMachine;

// Values wrap at 64 to stay within the DAC's 6-bit range. Two seeds that differ by less than 64
// give palettes that differ in every component, so a comparison can tell which one was loaded.
media::DacPalette ramp_palette(int seed) {
  media::DacPalette pal{};
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>((i + seed) % 64);
  return pal;
}

// A frame of one pixel in colour c, drawn at (0, 32).
Bytes dot(uint8_t c) { return media::encode_pksc(media::IndexedImage(1, 1, c)); }

// Frames 1..n, frame k a dot of colour k.
std::vector<Bytes> dots(int n) {
  std::vector<Bytes> frames;
  for (int k = 1; k <= n; ++k) frames.push_back(dot(static_cast<uint8_t>(k)));
  return frames;
}

// Holds the machine and the retrace counts shared by the player tests. The listener stays
// registered for the fixture's whole life, so a test calls reset_counts just before the playback
// it measures.
class AnimTest : public ::testing::Test {
 protected:
  AnimTest() {
    env_.machine.vga().add_retrace_listener([this](const pc::Vga&) {
      ++retraces_;
      shown_[pixel(0, 32)] += 1;
    });
    // Mode 13h, so that the players draw on the graphics screen.
    env_.machine.int86(0x10, pc::Regs{.ax = 0x0013});
  }

  Program& p() { return env_.program; }
  uint8_t pixel(int x, int y) { return env_.machine.memory().read8(0xA0000u + y * 320 + x); }
  pc::Palette768 dac() { return env_.machine.vga().dac(); }

  // Copies an AniFile into a new block.
  pc::FarPtr place(const Bytes& file) {
    pc::FarPtr block = para_alloc(p(), static_cast<uint32_t>(file.size()));
    p().mem().copy_in(block.linear(), file.data(), file.size());
    return block;
  }
  // Runs a player under an armed checkpoint; true when a key abandoned it.
  bool skipped(const std::function<void()>& play) { return skip_checkpoint(p(), play) != 0; }
  void reset_counts() {
    retraces_ = 0;
    shown_.clear();
  }

  ProgramOnMachine env_;
  uint64_t retraces_ = 0;
  std::map<uint8_t, int> shown_;  // colour at (0, 32) -> retrace starts it was seen at
};

// Three frames make five 4-byte entries: the count, frames 1 to 3 and one last entry. The palette
// therefore starts at byte 5 * 4 = 20.
TEST_F(AnimTest, TableGivesCountPaletteAndFrames) {
  Bytes file = media::build_ani(ramp_palette(1), dots(3));
  pc::FarPtr anim = place(file);
  EXPECT_EQ(ani_entry_count(p(), anim), 5);
  EXPECT_EQ(ani_palette(p(), anim), anim + 20);
  EXPECT_EQ(p().mem().read8(ani_palette(p(), anim) + 5), ramp_palette(1)[5]);
  for (uint16_t k = 1; k <= 3; ++k)
    EXPECT_EQ(ani_frame(p(), anim, k).linear(), ani_frame_near(p(), anim, k).linear());

  // A frame past 64 KB: the full 32-bit entry reaches it; the near form keeps the low 16 bits.
  p().mem().write32(anim + 8, 0x00012345);
  // Byte 8 is entry 2, now 0x12345. An offset below 16 shows that the far form moves the excess
  // into the segment, which is how it gets past 64 KB; the near form adds just 0x2345.
  EXPECT_EQ(ani_frame(p(), anim, 2).linear(), anim.linear() + 0x12345);
  EXPECT_LT(ani_frame(p(), anim, 2).off, 16);
  EXPECT_EQ(ani_frame_near(p(), anim, 2), anim + 0x2345);
  // The high half of entry 0 is never read.
  p().mem().write16(anim + 2, 0x7777);
  EXPECT_EQ(ani_entry_count(p(), anim), 5);
}

TEST_F(AnimTest, PacedPlayerHoldsFrames32To39ForEightRetraces) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(2), dots(41)));
  reset_counts();
  play_anim_paced(p(), anim);
  // Of 41 frames, 33 take 4 retraces and 8 take 8: 132 + 64 = 196.
  EXPECT_EQ(retraces_, 33u * 4 + 8u * 8);
  for (int k = 1; k <= 41; ++k) EXPECT_EQ(shown_[static_cast<uint8_t>(k)], (k >= 32 && k <= 39) ? 8 : 4) << k;
  EXPECT_EQ(dac(), ramp_palette(2));
}

TEST_F(AnimTest, PlayerWaitsItsCountPerFrameAndUploadsThePaletteOnlyWhenAsked) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(3), dots(3)));
  // The DAC is saved first because the run with a last argument of 0 must leave it alone; the
  // later run with 1 must load the file's palette.
  const pc::Palette768 before = dac();
  reset_counts();
  play_anim(p(), anim, 7, 0);
  EXPECT_EQ(retraces_, 21u);
  EXPECT_EQ(shown_[1], 7);
  EXPECT_EQ(shown_[3], 7);
  EXPECT_EQ(dac(), before);
  play_anim(p(), anim, 1, 1);
  EXPECT_EQ(dac(), ramp_palette(3));
}

// With no retraces to wait for, the frame counters say nothing, so the pixel left behind is the
// evidence: 3 after a full run, 1 when the waiting key stops playback after the first frame.
TEST_F(AnimTest, ZeroOrNegativeCountsShowFramesAtOnceButStillPoll) {
  for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    SCOPED_TRACE(count);
    pc::FarPtr anim = place(media::build_ani(ramp_palette(4), dots(3)));
    reset_counts();
    play_anim(p(), anim, count, 1);
    EXPECT_EQ(pixel(0, 32), 3);
    // A key waiting is taken by the poll after frame 1.
    env_.push_key(0x1071);  // 'q'
    EXPECT_TRUE(skipped([&] { play_anim(p(), anim, count, 1); }));
    EXPECT_EQ(pixel(0, 32), 1);
    para_free(p(), anim);
  }
}

TEST_F(AnimTest, FilesWithoutFramesUploadThePaletteOrDoNothing) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(5), {}));
  // Two entries is the table's size with no frames: the count and the last entry.
  ASSERT_EQ(ani_entry_count(p(), anim), 2);
  reset_counts();
  set_palette(p(), 0, ani_palette(p(), place(media::build_ani(ramp_palette(9), {}))), 256);
  play_anim_cycling(p(), anim, 10, 1);  // its fade-in belongs to frame 1
  EXPECT_EQ(dac(), ramp_palette(9));
  play_anim(p(), anim, 5, 1);
  EXPECT_EQ(dac(), ramp_palette(5));
  // The previous call left palette 5 in the DAC. Loading palette 9 again makes the paced player's
  // own upload visible.
  set_palette(p(), 0, ani_palette(p(), place(media::build_ani(ramp_palette(9), {}))), 256);
  play_anim_paced(p(), anim);
  EXPECT_EQ(dac(), ramp_palette(5));
  EXPECT_EQ(retraces_, 0u);
}

// Two frames give N = 4, so the last entry is number 3 at byte 12. Its offset is written low byte
// first and leads to a dot of colour 99, which would show up if a player ran one entry too far.
TEST_F(AnimTest, TheTablesLastEntryIsNeverDrawn) {
  Bytes file = media::build_ani(ramp_palette(6), dots(2));
  // Point the last entry (N - 1 = 3) at a valid image appended to the file.
  const auto extra_at = static_cast<uint32_t>(file.size());
  Bytes extra = dot(99);
  file.insert(file.end(), extra.begin(), extra.end());
  for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<uint8_t>(extra_at >> (8 * i));
  pc::FarPtr anim = place(file);
  reset_counts();
  play_anim(p(), anim, 1, 1);
  play_anim_paced(p(), anim);
  play_anim_cycling(p(), anim, 1, 0);
  EXPECT_EQ(shown_.count(99), 0u);
  EXPECT_EQ(pixel(0, 32), 2);
}

TEST_F(AnimTest, CyclingPlayerFadesInRightAfterFrameOneAndBeforeItsRetraces) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(7), dots(3)));
  // Leaves the DAC black with frame 1 drawn, the state from which the fade-in starts. The second
  // listener is added afterwards, so seen[0] belongs to the player's first retrace.
  show_first_frame(p(), anim);
  EXPECT_EQ(dac(), pc::Palette768{});
  std::vector<std::pair<uint8_t, bool>> seen;  // (colour at (0, 32), DAC all black) per retrace
  env_.machine.vga().add_retrace_listener(
      [&](const pc::Vga& vga) { seen.emplace_back(pixel(0, 32), vga.dac() == pc::Palette768{}); });
  reset_counts();
  play_anim_cycling(p(), anim, 10, 1);
  // The fade takes 32 retraces and three frames take 10 each, 62 in all. Indexes 0 to 31 are the
  // fade, 32 to 41 frame 1, and 42 is the first of frame 2.
  EXPECT_EQ(retraces_, 32u + 3 * 10);
  ASSERT_EQ(seen.size(), 62u);
  EXPECT_EQ(seen[0], std::make_pair(uint8_t{1}, true));  // the fade's first step comes after it
  EXPECT_EQ(seen[32].first, 1);                          // frame 1's own retraces follow the fade
  EXPECT_EQ(seen[41].first, 1);
  EXPECT_EQ(seen[42].first, 2);
  EXPECT_EQ(dac()[3], ramp_palette(7)[3]);
}

TEST_F(AnimTest, AKeyDuringTheFadeInIsTakenByThePollAfterFrameOnesRetraces) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(3), dots(3)));
  show_first_frame(p(), anim);
  env_.machine.vga().add_retrace_listener([this](const pc::Vga&) {
    if (retraces_ == 5) env_.push_key(0x1071);  // 'q', in the fade's fifth step
  });
  reset_counts();
  EXPECT_TRUE(skipped([&] { play_anim_cycling(p(), anim, 10, 1); }));
  // The key arrives at retrace 5 but is not looked at until the fade's 32 retraces and frame 1's
  // 10 are over, so playback stops at 42 rather than in mid-fade.
  EXPECT_EQ(retraces_, 32u + 10u);
  EXPECT_EQ(pixel(0, 32), 1);  // frame 2 was never drawn
  EXPECT_FALSE(env_.key_waiting());
}

// With cycling disabled and no fade, two frames at 6 retraces each give 12: the count per frame
// still holds.
TEST_F(AnimTest, CyclingPlayerWithoutFadeOnlyPacesWhenCyclingIsOff) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(8), dots(2)));
  p().palette_fx.cycling_enabled = 0;
  reset_counts();
  play_anim_cycling(p(), anim, 6, 0);
  EXPECT_EQ(retraces_, 12u);
  EXPECT_EQ(shown_[1], 6);
  EXPECT_EQ(shown_[2], 6);
}

TEST_F(AnimTest, MusicKeysLetPlaybackGoOnAndOtherKeysAbandonIt) {
  p().fx.fx_present = 1;
  p().music.music_on = 1;
  env_.install_config({{"MUSIK", 1}});
  pc::FarPtr anim = place(media::build_ani(ramp_palette(1), dots(4)));
  // Three toggles take the music from 1 to 0, 1 and 0 again. Four frames give enough polls to use
  // up all three keys, and the run still lasts its full 4 * 2 = 8 retraces.
  env_.push_key(0x326D);  // 'm'
  env_.push_key(0x324D);  // 'M'
  env_.push_key(0x326D);
  reset_counts();
  EXPECT_FALSE(skipped([&] { play_anim(p(), anim, 2, 1); }));
  EXPECT_EQ(retraces_, 8u);
  EXPECT_EQ(p().music.music_on, 0);

  // The scan code 0x4D equals ASCII 'M', so a poll that looked at the high byte would take this
  // key for a music key. Here it must end playback after frame 1's 2 retraces.
  env_.push_key(0x4D00);  // cursor right is not 'M'
  reset_counts();
  EXPECT_TRUE(skipped([&] { play_anim(p(), anim, 2, 1); }));
  EXPECT_EQ(retraces_, 2u);
  EXPECT_EQ(pixel(0, 32), 1);
}

TEST_F(AnimTest, ShowFirstFrameBlacksTheDacAndDrawsFrameOneByItsLowWord) {
  pc::FarPtr anim = place(media::build_ani(ramp_palette(2), dots(2)));
  // Loads a visible palette first; otherwise the DAC could be black already and the check below
  // would prove nothing.
  set_palette(p(), 0, ani_palette(p(), anim), 256);
  // Entry 1 starts at byte 4, so byte 6 is its high half. Using it would move the image address up
  // by 64 KB.
  p().mem().write16(anim + 6, 0x0001);  // a high half in entry 1 is not looked at
  show_first_frame(p(), anim);
  EXPECT_EQ(dac(), pc::Palette768{});
  EXPECT_EQ(pixel(0, 32), 1);
  EXPECT_EQ(pixel(0, 31), 0);
}

class LoadAnimTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
};

// Covers a file longer than the limit, one of exactly that size and one far shorter. The block
// takes 50000 bytes plus under 64 of overhead each time, even for the 300-byte file.
TEST_F(LoadAnimTest, ReadsTheFirst50000BytesIntoA50000ByteBlock) {
  for (size_t size : {size_t{60000}, size_t{50000}, size_t{300}}) {
    SCOPED_TRACE(size);
    Bytes file(size);
    // Adding i / 256 keeps the pattern from repeating every 256 bytes, so data shifted by such a
    // step would not compare equal.
    for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 7 + i / 256);
    dir_.write("introgra/big.ani", file);
    ProgramOnMachine env(testing_support::config_for(dir_));
    Program& p = env.program;
    const uint32_t free_before = p.rt.farcoreleft();
    pc::FarPtr block = load_anim(p, p.far_string("introgra/big.ani"));
    EXPECT_EQ(block.off, 0);
    EXPECT_GE(free_before - p.rt.farcoreleft(), 50000u);
    EXPECT_LT(free_before - p.rt.farcoreleft(), 50000u + 64);
    // Compares only bytes that came from the file: 50000 of 60000, all 50000, or 300.
    const size_t got = std::min<size_t>(size, 50000);
    std::vector<uint8_t> read(got);
    p.mem().copy_out(block.linear(), read.data(), got);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), file.begin()));
  }
}

}  // namespace
}  // namespace zolk
