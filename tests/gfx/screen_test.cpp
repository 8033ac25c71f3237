/*
 * Checks rectangle copies, the clearing of the off-screen buffer and palette uploads by what they
 * leave in the machine's video memory and DAC. SetUp gives the program an off-screen canvas full
 * of non-zero bytes and zeroes the segment at 0xA0000, so a copied byte stands out. changed() then
 * lists the offsets written, and comparing that list with the exact one expected catches stray
 * writes as well as absent ones. A test that copies again for a new list has to zero video memory
 * in between.
 */
#include "gfx/screen.h"
#include "gfx_fixture.h"
#include "pc/vga.h"

namespace {

using namespace gfx_test;

struct Screen : GfxTest {
  Canvas off = canvas();
  // Values run from 1 to 251 and never reach 0, which changed() takes for untouched. As 320 % 251
  // is 69, the pixel one row down always differs, so a copy from the neighbouring row is noticed.
  Bytes pattern = [] {
    Bytes b(kScreen);
    for (uint32_t i = 0; i < kScreen; ++i) b[i] = static_cast<uint8_t>(1 + i % 251);
    return b;
  }();
  static constexpr uint32_t kVideo = 0xA0000;

  void SetUp() override {
    p.screen.offscreen_segment = off.seg;
    load(off, pattern);
    mem.fill(kVideo, 0, 0x10000);  // the screen and the video memory behind it
  }
  // Offsets of video memory (in the whole 64 KiB segment) that differ from 0.
  std::vector<uint32_t> changed() {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 0x10000; ++i)
      if (mem.read8(kVideo + i)) v.push_back(i);
    return v;
  }
  static std::vector<uint32_t> span(uint32_t from, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(from + i);
    return v;
  }
};

TEST_F(Screen, RestoreRectCopiesExactlyItsRows) {
  struct Case {
    int sx, sy, w, h;
    std::vector<uint32_t> want;
  };
  // Offsets rise row by row, the order in which changed() finds them, because the vectors are
  // compared element by element. Nothing is cut here, so a case passes the height that survives,
  // such as 1 for row 199.
  auto rows = [](uint32_t start, uint32_t w, uint32_t h) {
    std::vector<uint32_t> v;
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t i = 0; i < w; ++i) v.push_back(start + r * 320 + i);
    return v;
  };
  const Case cases[] = {
      {10, 20, 16, 16, rows(20 * 320 + 10, 16, 16)},
      {10, 20, 0, 16, {}},
      {10, 20, 16, 0, {}},
      {0, 199, 16, 16, rows(199 * 320, 16, 1)},  // the second row would start at 64000
      {320, 10, 4, 2, rows(11 * 320, 4, 2)},     // x = 320 is the next row's start
      {0, -1, 16, 16, {}},                       // -320 in 16 bits is 65216
      {316, 199, 8, 3, span(63996, 4)},          // cut at the buffer's end
      {315, 5, 10, 1, span(5 * 320 + 315, 10)},  // a run past column 319 goes on in the next row
      {0, 0, 64000, 1, span(0, 64000)},
  };
  for (const Case& c : cases) {
    mem.fill(kVideo, 0, 0x10000);
    // Source and destination position are the same, so a byte keeps its offset: (10, 20) is 6410
    // in both buffers. This lets the check below use one index for both.
    zolk::restore_rect(p, static_cast<uint16_t>(c.sx), static_cast<uint16_t>(c.sy),
                       static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h), static_cast<uint16_t>(c.sx),
                       static_cast<uint16_t>(c.sy));
    const auto got = changed();
    // This has to stop the test on a mismatch: only equal lists prove that the offsets are below
    // 64000 before they index the pattern.
    ASSERT_EQ(got, c.want) << c.sx << "," << c.sy << " " << c.w << "x" << c.h;
    for (uint32_t o : got) ASSERT_EQ(mem.read8(kVideo + o), pattern[o]);
    ASSERT_TRUE(guards_intact(off));
  }
}

TEST_F(Screen, CopyRectTakesSeparatePositionsAndStopsAtEitherBuffersEnd) {
  // The destination segment comes before the source segment, but the source position (5, 6) comes
  // before the size 3 x 2 and the destination (100, 150).
  zolk::copy_rect(p, 0xA000, off.seg, 5, 6, 3, 2, 100, 150);
  EXPECT_EQ(changed(),
            (std::vector<uint32_t>{150 * 320 + 100, 150 * 320 + 101, 150 * 320 + 102, 151 * 320 + 100,
                                   151 * 320 + 101, 151 * 320 + 102}));
  EXPECT_EQ(mem.read8(kVideo + 151 * 320 + 101), pattern[7 * 320 + 6]);
  // The destination's end cuts the run and stops further rows, whatever the source says.
  mem.fill(kVideo, 0, 0x10000);
  // (315, 199) is offset 63995, which leaves 5 of the 64000 bytes: half of the first row fits and
  // the other four rows are dropped.
  zolk::copy_rect(p, 0xA000, off.seg, 0, 0, 10, 5, 315, 199);
  EXPECT_EQ(changed(), span(63995, 5));
}

TEST_F(Screen, CopyRectWithinOneBufferMovesForwardInWords) {
  // Overlapping by one byte: 16-bit moves carry each source pair before it is overwritten.
  Bytes row = {1, 2, 3, 4, 5, 6, 7};
  mem.copy_in(kVideo, row.data(), row.size());
  // The pairs read are (1, 2), then (2, 4), then (4, 6), as each write changes the first byte of
  // the next pair. A bytewise forward copy would spread the 1 over the whole row, and an
  // overlap-aware one would give 1, 1, 2, 3, 4, 5, 6.
  zolk::copy_rect(p, 0xA000, 0xA000, 0, 0, 6, 1, 1, 0);
  Bytes got(7);
  mem.copy_out(kVideo, got.data(), 7);
  EXPECT_EQ(got, (Bytes{1, 1, 2, 2, 4, 4, 6}));
}

TEST_F(Screen, ClearOffscreenZeroesItsBufferOnly) {
  zolk::clear_offscreen(p);
  EXPECT_EQ(screen(off), Bytes(kScreen, 0));
  EXPECT_TRUE(guards_intact(off));
}

TEST_F(Screen, SetPaletteUploadsItsEntriesUnmasked) {
  DacRecorder rec(pm.machine);
  Bytes grey(24);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 2);
  // A DAC component has 6 bits, so 0x7F shows whether the upload passes the byte on as it is.
  grey[5] = 0x7F;
  zolk::set_palette(p, 248, put(grey), 8);
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.uploads[0].first, 248);
  EXPECT_EQ(rec.uploads[0].bytes, grey);
  for (int i = 0; i < 248 * 3; ++i) ASSERT_EQ(rec.dac[static_cast<size_t>(i)], 0) << i;
  Bytes pal(768);
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i % 64);
  zolk::set_palette(p, 0x100, put(pal), 256);  // only the low 8 bits of first count
  ASSERT_EQ(rec.uploads.size(), 2u);
  EXPECT_EQ(rec.uploads[1].first, 0);
  EXPECT_EQ(rec.uploads[1].bytes, pal);
  zolk::set_palette(p, 7, put(pal), 0);
  // The upload before held 768 bytes, so this passes only if a count of 0 is recorded as an upload
  // of its own.
  EXPECT_TRUE(rec.uploads.back().bytes.empty());
}

TEST_F(Screen, SetPaletteReachesTheVgaDac) {
  Bytes grey = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63, 0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};
  // This must be a copy, not a reference, or it could not serve as the state before the upload.
  const pc::Palette768 before = pm.machine.vga().dac();
  zolk::set_palette(p, 248, put(grey), 8);
  const pc::Palette768& after = pm.machine.vga().dac();
  for (int i = 0; i < 768; ++i) {
    const uint8_t want =
        i >= 248 * 3 ? grey[static_cast<size_t>(i - 248 * 3)] : before[static_cast<size_t>(i)];
    ASSERT_EQ(after[static_cast<size_t>(i)], want) << i;
  }
}

}  // namespace
