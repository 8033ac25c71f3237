/*
 * Checks palette cycling and the fades against uploads recorded at the DAC ports with their
 * virtual times. The fixture puts a known palette in emulated memory, and rotated and scaled work
 * out what the palette and each upload should hold. Cycling turns entries in memory, and a
 * separate call or a fade step sends them to the DAC. The countdown to the next turn belongs to
 * the program, not to a palette, so every earlier cycle_palette call in a test shifts the later
 * turns.
 */
#include "anim/palette_fx.h"
#include "gfx_fixture.h"
#include "pc/vga.h"

namespace {

using namespace gfx_test;

struct PaletteFx : GfxTest {
  DacRecorder rec{pm.machine};
  // The step 37 is odd, so any 64 bytes in a row hold each value from 0 to 63 once. The 27 cycling
  // bytes therefore all differ, and a wrong turn cannot look right.
  Bytes initial = [] {
    Bytes b(768);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 37 + 11) % 64);
    return b;
  }();
  pc::FarPtr pal = put(initial);

  uint64_t retraces() const { return pm.machine.vga().retrace_count(); }
  Bytes palette() const {
    Bytes b(768);
    mem.copy_out(pal.linear(), b.data(), b.size());
    return b;
  }
  // Division rounds down: at s = 1 a component of 63 gives 1 and 62 gives 0, while s = 63 gives
  // every value back. Expects components of 0 to 63.
  static Bytes scaled(const Bytes& pal6, int s) {
    Bytes b(768);
    for (size_t i = 0; i < 768; ++i) b[i] = static_cast<uint8_t>(s * pal6[i] / 63);
    return b;
  }
  // The palette with its three groups of cycling entries turned `times` times.
  static Bytes rotated(Bytes b, int times) {
    for (int t = 0; t < times; ++t)
      for (int g = 246; g < 255; g += 3) {
        const size_t e = static_cast<size_t>(g) * 3;
        // The three entries are copied first because the loop overwrites them while it still needs
        // their old values. For g = 246 they are bytes 738 to 746.
        Bytes old(b.begin() + static_cast<long>(e), b.begin() + static_cast<long>(e + 9));
        for (size_t c = 0; c < 3; ++c) {
          b[e + c] = old[6 + c];
          b[e + 3 + c] = old[c];
          b[e + 6 + c] = old[3 + c];
        }
      }
    return b;
  }
};

TEST_F(PaletteFx, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  for (uint64_t k = 1; k <= 5; ++k) {
    zolk::wait_retrace(p);
    ASSERT_EQ(retraces(), k);
    ASSERT_EQ(pm.machine.clock().now(), pc::Vga::retrace_start_tick(k));
  }
  // Called inside a retrace, it waits for the next one rather than returning at once.
  ASSERT_TRUE(pm.machine.vga().in_retrace());
  zolk::wait_retrace(p);
  EXPECT_EQ(retraces(), 6u);
}

TEST_F(PaletteFx, CyclingTurnsTheThreeGroupsEveryTenthCall) {
  zolk::cycle_palette(p, pal);  // the countdown starts at 1: the first call turns
  Bytes want = rotated(initial, 1);
  EXPECT_EQ(palette(), want);
  EXPECT_EQ(p.palette_fx.cycle_countdown, 10);
  // Group 246..248 as colours A B C becomes C A B.
  EXPECT_EQ(palette()[246 * 3], initial[248 * 3]);
  EXPECT_EQ(palette()[247 * 3], initial[246 * 3]);
  // The first call left the countdown at 10, and these nine bring it down to 1 without a turn, so
  // the next call, the eleventh, turns again.
  for (int call = 2; call <= 10; ++call) {
    zolk::cycle_palette(p, pal);
    ASSERT_EQ(palette(), want) << call;
  }
  zolk::cycle_palette(p, pal);
  EXPECT_EQ(palette(), rotated(initial, 2));
  // Entries outside 246..254 never move.
  Bytes now = palette();
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + 246 * 3, initial.begin()));
  EXPECT_TRUE(std::equal(now.begin() + 255 * 3, now.end(), initial.begin() + 255 * 3));
  EXPECT_TRUE(rec.uploads.empty());
}

TEST_F(PaletteFx, CyclingOffChangesNeitherPaletteNorCountdown) {
  p.palette_fx.cycling_enabled = 0;
  // With cycling on, calls 1, 11 and 21 of these 25 would have turned the palette.
  for (int i = 0; i < 25; ++i) zolk::cycle_palette(p, pal);
  EXPECT_EQ(palette(), initial);
  EXPECT_EQ(p.palette_fx.cycle_countdown, 1);
  zolk::show_cycled_entries(p, pal);
  EXPECT_TRUE(rec.uploads.empty());
}

TEST_F(PaletteFx, CycledEntriesAreUploadedOnlyBetweenARotationAndTheNextCall) {
  zolk::show_cycled_entries(p, pal);  // before any rotation
  EXPECT_TRUE(rec.uploads.empty());
  zolk::cycle_palette(p, pal);
  zolk::show_cycled_entries(p, pal);
  zolk::show_cycled_entries(p, pal);  // still right after the rotation: uploads again
  ASSERT_EQ(rec.uploads.size(), 2u);
  const Bytes now = palette();
  const Bytes want(now.begin() + 246 * 3, now.begin() + 255 * 3);
  for (const auto& u : rec.uploads) {
    EXPECT_EQ(u.first, 246);
    EXPECT_EQ(u.bytes, want);
  }
  // This second call only counts down, so the upload that follows it must send nothing.
  zolk::cycle_palette(p, pal);
  zolk::show_cycled_entries(p, pal);
  EXPECT_EQ(rec.uploads.size(), 2u);
}

TEST_F(PaletteFx, FadeInUploadsThirtyTwoStepsOneRetraceEach) {
  Bytes loud = initial;
  // Both values have bits above the DAC's six: 7Fh must become 3Fh and C5h must become 05h.
  loud[0] = 0x7F;
  loud[1] = 0xC5;
  mem.copy_in(pal.linear(), loud.data(), loud.size());
  Bytes masked = loud;
  for (auto& b : masked) b &= 0x3F;
  zolk::fade_in(p, pal);
  EXPECT_EQ(palette(), masked);  // the top bits are cleared in place
  EXPECT_EQ(retraces(), 32u);
  ASSERT_EQ(rec.uploads.size(), 32u);
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(rec.uploads[static_cast<size_t>(k)].first, 0);
    // Step k is sent right at the start of retrace k + 1, so each step waits first and uploads
    // afterwards.
    EXPECT_EQ(rec.uploads[static_cast<size_t>(k)].at_tick,
              pc::Vga::retrace_start_tick(static_cast<uint64_t>(k + 1)));
    ASSERT_EQ(rec.uploads[static_cast<size_t>(k)].bytes, scaled(masked, 2 * k + 1)) << "step " << k;
  }
  EXPECT_EQ(rec.uploads.back().bytes, masked);  // s = 63 is the palette itself
  EXPECT_EQ(rec.uploads.front().bytes[0], 1);   // 63 shows as 1 at s = 1
}

TEST_F(PaletteFx, FadeOutEndsAtOneSixtyThirdWithWhiteAtOne) {
  Bytes white = initial;
  for (int c = 0; c < 3; ++c) white[static_cast<size_t>(10 * 3 + c)] = 63;
  mem.copy_in(pal.linear(), white.data(), white.size());
  // Without cycling every step scales the same palette, so one expected table serves all 32.
  p.palette_fx.cycling_enabled = 0;
  zolk::fade_out(p, pal);
  EXPECT_EQ(retraces(), 32u);
  ASSERT_EQ(rec.uploads.size(), 32u);
  // The scale runs 63, 61, down to 1 and does not reach 0, which is why full components are left
  // at 1 and all others at 0.
  for (int k = 0; k < 32; ++k)
    ASSERT_EQ(rec.uploads[static_cast<size_t>(k)].bytes, scaled(white, 63 - 2 * k)) << k;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(rec.dac[static_cast<size_t>(10 * 3 + c)], 1);
  for (size_t i = 0; i < 768; ++i) {
    if (white[i] < 63) {
      ASSERT_EQ(rec.dac[i], 0) << i;
    }
  }
}

TEST_F(PaletteFx, FadeOutCyclesOncePerStep) {
  zolk::fade_out(p, pal);  // countdown 1: calls 1, 11, 21, 31 of 32 rotate
  EXPECT_EQ(palette(), rotated(initial, 4));
  // Call 31 turned and set the countdown to 10; call 32 took it to 9.
  EXPECT_EQ(p.palette_fx.cycle_countdown, 9);
  // Each step uploads the palette as it stands after that step's cycle_palette call.
  for (int k = 0; k < 32; ++k) {
    // Step k follows call k + 1: steps 0 to 9 show one turn, step 10 shows the second and steps 30
    // and 31 the fourth.
    const int turns = k / 10 + 1;
    ASSERT_EQ(rec.uploads[static_cast<size_t>(k)].bytes, scaled(rotated(initial, turns), 63 - 2 * k)) << k;
  }
}

TEST_F(PaletteFx, FadeInCyclingTakes224RetracesAndTurns23Times) {
  zolk::fade_in_cycling(p, pal);
  // 32 steps of 7 retraces each.
  EXPECT_EQ(retraces(), 224u);
  // (224 - 1) / 10 + 1 = 23. Three turns bring a group back to its start, so this equals the
  // palette after 2 turns; the uploads checked below follow the turns step by step.
  EXPECT_EQ(palette(), rotated(initial, 23));
  ASSERT_EQ(rec.uploads.size(), 32u);
  for (int k = 0; k < 32; ++k) {
    // After step k, 7 (k + 1) calls have been made; calls 1, 11, 21, ... turned.
    const int calls = 7 * (k + 1);
    // For k = 1 there have been 14 calls, and 13 / 10 + 1 = 2 turns, at calls 1 and 11.
    const int turns = (calls - 1) / 10 + 1;
    const auto& u = rec.uploads[static_cast<size_t>(k)];
    // The upload falls in the last of the step's seven retraces, so step 0 is sent at retrace 7.
    ASSERT_EQ(u.at_tick, pc::Vga::retrace_start_tick(static_cast<uint64_t>(calls))) << k;
    ASSERT_EQ(u.bytes, scaled(rotated(initial, turns), 2 * k + 1)) << k;
  }
}

TEST_F(PaletteFx, FadesWithCyclingOffStillWaitAndUploadAsListed) {
  p.palette_fx.cycling_enabled = 0;
  zolk::fade_in_cycling(p, pal);
  // The waiting does not depend on cycling: switching it off stops the turns but must not shorten
  // the fade.
  EXPECT_EQ(retraces(), 224u);
  EXPECT_EQ(palette(), initial);
  ASSERT_EQ(rec.uploads.size(), 32u);
  EXPECT_EQ(rec.uploads.back().bytes, initial);
  EXPECT_EQ(p.palette_fx.cycle_countdown, 1);
}

TEST_F(PaletteFx, CountdownPhaseCarriesOverFromOnePaletteToTheNext) {
  for (int i = 0; i < 5; ++i) zolk::cycle_palette(p, pal);  // turned at call 1
  const pc::FarPtr other = put(initial);
  Bytes b(768);
  // These are calls 6 to 10 overall, so the second palette stays as it was. A countdown kept for
  // each palette would have turned it at its first call.
  for (int i = 0; i < 5; ++i) zolk::cycle_palette(p, other);
  mem.copy_out(other.linear(), b.data(), b.size());
  EXPECT_EQ(b, initial);
  zolk::cycle_palette(p, other);  // call 11 overall
  mem.copy_out(other.linear(), b.data(), b.size());
  EXPECT_EQ(b, rotated(initial, 1));
}

}  // namespace
