#include <numeric>

#include "data/loader.h"
#include "gfx/pksc.h"
#include "gfx/pksc_ops.h"
#include "gfx_fixture.h"
#include "media/pksc_encoder.h"

namespace {

using namespace gfx_test;

// --- keep mask ---

TEST(KeepMask, MatchesItsDefinitionAndKeepsAOfEveryBForAllFractionsUpTo200) {
  zolk::KeepMask keep;
  for (uint16_t b = 2; b <= 200; ++b) {
    for (uint16_t a = 1; a < b; ++a) {
      zolk::build_keep_mask(keep, a, b);
      const bool few = 2 * a < b;
      const uint16_t k = few ? a : static_cast<uint16_t>(b - a);
      const uint16_t q = static_cast<uint16_t>(b / k);
      for (uint32_t i = 0; i < 320; ++i) {
        const uint32_t j = i % b;
        const bool marked = j % q == 0 && j / q < k;
        ASSERT_EQ(keep[i] != 0, marked == few) << a << "/" << b << " entry " << i;
      }
      for (uint32_t start = 0; start + b <= 320; ++start) {
        int kept = 0;
        for (uint32_t i = start; i < start + b; ++i) kept += keep[i] != 0;
        ASSERT_EQ(kept, a) << a << "/" << b << " window at " << start;
      }
    }
  }
}

TEST(KeepMask, Examples) {
  struct Case {
    uint16_t a, b;
    bool keeps_listed;  // the listed entries are the kept ones (else the dropped ones)
    std::vector<int> listed;
  };
  const Case cases[] = {{1, 3, true, {0, 3, 6, 9}},
                        {1, 2, true, {1, 3, 5, 7}},
                        {2, 3, false, {0, 3, 6, 9}},
                        {3, 4, false, {0, 4, 8, 12}},
                        {1, 35, true, {0, 35, 70, 105}}};
  zolk::KeepMask keep;
  for (const auto& c : cases) {
    zolk::build_keep_mask(keep, c.a, c.b);
    for (int i = 0; i < 14 * c.b && i < 320; ++i) {
      const bool listed = i % (c.b == 2 ? 2 : c.b) == (c.b == 2 ? 1 : 0);
      EXPECT_EQ(keep[static_cast<size_t>(i)] != 0, listed == c.keeps_listed)
          << c.a << "/" << c.b << " at " << i;
    }
    for (int i : c.listed) EXPECT_EQ(keep[static_cast<size_t>(i)] != 0, c.keeps_listed) << c.a << "/" << c.b;
  }
}

TEST(KeepMask, GreatestCommonDivisorByRemainders) {
  for (uint16_t a = 0; a < 300; ++a)
    for (uint16_t b = 0; b < 300; ++b) ASSERT_EQ(zolk::gcd_u16(a, b), std::gcd(a, b)) << a << "," << b;
  EXPECT_EQ(zolk::gcd_u16(65535, 65535), 65535);
  EXPECT_EQ(zolk::gcd_u16(2, 402), 2);
}

// The reduction's shortcuts (kept columns counted per period and per phase, gaps to the next
// kept entry) agree with testing the mask entry by entry.
TEST(KeepMask, ReductionShortcutsAgreeWithTheMask) {
  for (uint16_t b = 2; b <= 200; b = static_cast<uint16_t>(b + (b < 40 ? 1 : 7))) {
    for (uint16_t a = 1; a < b; a = static_cast<uint16_t>(a + (b < 40 ? 1 : 5))) {
      zolk::pksc::Reduction red;
      ASSERT_TRUE(zolk::pksc::make_reduction(red, a, b));
      const uint16_t g = zolk::gcd_u16(a, b);
      ASSERT_EQ(red.a, a / g);
      ASSERT_EQ(red.b, b / g);
      for (uint16_t phase = 0; phase < red.b; ++phase) {
        uint16_t next = phase;
        uint32_t gap = 0;
        while (!red.kept(next)) next = red.next(next), ++gap;
        ASSERT_EQ(red.gap[phase], gap) << a << "/" << b << " phase " << phase;
        for (uint32_t n : {0u, 1u, 2u, 17u, 199u, 200u, 201u, 335u}) {
          uint16_t ph = phase, walk = phase;
          uint32_t want = 0;
          for (uint32_t i = 0; i < n; ++i, walk = red.next(walk)) want += red.kept(walk);
          ASSERT_EQ(red.count_kept(&ph, n), want) << a << "/" << b << " phase " << phase << " n " << n;
          ASSERT_EQ(ph, walk);
        }
      }
    }
  }
}

// --- decode_frame ---

struct DecodeFrame : GfxTest {
  Canvas c = canvas();
  void draw(const Bytes& image, int x, int y, int16_t num = 1, int16_t den = 1) {
    const pc::FarPtr block = put(image);
    zolk::decode_frame(p.mem(), block, static_cast<uint16_t>(x), static_cast<uint16_t>(y), num, den, c.seg);
    zolk::para_free(p, block);
  }
  uint8_t at(int x, int y) { return mem.read8(c.lin + static_cast<uint32_t>(y * 320 + x)); }
  Bytes drawn() { return screen(c); }
};

// Every opcode byte, executed in a row and followed by a one-pixel marker run: where the
// marker lands and what comes before it shows the opcode's class and count.
TEST_F(DecodeFrame, EveryOpcodeByteDoesWhatItsClassSays) {
  constexpr uint8_t kMarker = 0xEE, kValue = 0x44;
  for (int op = 0; op < 256; ++op) {
    mem.fill(c.lin, 0, kScreen);
    Bytes row = {static_cast<uint8_t>(op)};
    int expect_copy = 0, expect_fill = 0, expect_skip = 0;
    bool new_row = false, ends = false;
    if (op == 0x00 || op == 0x01 || op == 0x02) {
      row.push_back(5);  // m: 85 pixels
      if (op == 0x00) expect_copy = 85;
      if (op == 0x01) expect_fill = 85;
      if (op == 0x02) expect_skip = 85;
    } else if (op == 0x03) {
      row.push_back(0);
      new_row = true;
    } else if (op == 0x04) {
      row.insert(row.end(), {0, 0});
      new_row = true;
    } else if (op == 0x07) {
      row.insert(row.end(), {2, 0x60, kValue});  // the stepped-over bytes would fill a pixel
    } else if (op == 0x08) {
      ends = true;
    } else if (op >= 0x10 && op <= 0x5F) {
      expect_copy = op - 15;
    } else if (op >= 0x60 && op <= 0xAF) {
      expect_fill = op - 95;
    } else if (op >= 0xB0) {
      expect_skip = op - 175;
    }
    if (expect_copy) {
      Bytes px = ramp(static_cast<uint32_t>(expect_copy), 1);
      row.insert(row.end(), px.begin(), px.end());
    }
    if (expect_fill) row.push_back(kValue);
    Bytes marker = copy_run({kMarker});
    row.insert(row.end(), marker.begin(), marker.end());
    draw(pksc(320, 2, {row}), 0, 10);

    const int run = expect_copy + expect_fill + expect_skip;
    for (int i = 0; i < run; ++i) {
      const uint8_t want = expect_copy ? static_cast<uint8_t>(1 + i) : expect_fill ? kValue : 0;
      ASSERT_EQ(at(i, 10), want) << "opcode " << op << " pixel " << i;
    }
    if (ends) {
      ASSERT_EQ(drawn(), Bytes(kScreen, 0)) << "opcode " << op;
    } else if (new_row) {
      ASSERT_EQ(at(0, 11), kMarker) << "opcode " << op;
      ASSERT_EQ(at(0, 10), 0) << "opcode " << op;
    } else {
      ASSERT_EQ(at(run, 10), kMarker) << "opcode " << op;
      ASSERT_EQ(at(run + 1, 10), 0) << "opcode " << op;
    }
  }
}

TEST_F(DecodeFrame, LongRunsCover80To335Pixels) {
  struct Case {
    uint8_t m;
    int n;
  };
  for (const Case cs : {Case{0, 80}, Case{1, 81}, Case{255, 335}}) {
    for (int kind = 0; kind < 3; ++kind) {
      mem.fill(c.lin, 0, kScreen);
      Bytes run = kind == 0 ? copy_run(Bytes(static_cast<size_t>(cs.n), 9), true)
          : kind == 1       ? fill_run(static_cast<uint32_t>(cs.n), 9, true)
                            : skip_run(static_cast<uint32_t>(cs.n), true);
      ASSERT_EQ(run[1], cs.m);
      draw(pksc(320, 1, {cat({run, copy_run({0xEE})})}), 0, 0);
      // Offsets are linear: a run past column 319 goes on in the next row.
      for (int i = 0; i < cs.n; ++i)
        ASSERT_EQ(at(i % 320, i / 320), kind == 2 ? 0 : 9) << cs.n << " kind " << kind;
      EXPECT_EQ(at(cs.n % 320, cs.n / 320), 0xEE) << cs.n << " kind " << kind;
    }
  }
}

TEST_F(DecodeFrame, ShortRowLeavesTheRestOfItsDestinationRow) {
  mem.fill(c.lin, 7, kScreen);
  draw(pksc(320, 2, {fill_run(10, 3), fill_run(320, 4, true)}), 0, 32);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(at(x, 32), x < 10 ? 3 : 7) << x;
    ASSERT_EQ(at(x, 33), 4) << x;
  }
  EXPECT_EQ(at(0, 31), 7);
  EXPECT_EQ(at(0, 34), 7);
}

TEST_F(DecodeFrame, RowOpcodesOfBothWidthsStartTheNextRow) {
  draw(pksc(4, 3, {copy_run({1, 2}), {}, copy_run({3})}, true), 5, 6);
  EXPECT_EQ(at(5, 6), 1);
  EXPECT_EQ(at(6, 6), 2);
  EXPECT_EQ(at(5, 8), 3);
  Bytes all = drawn();
  EXPECT_EQ(std::count(all.begin(), all.end(), 0), static_cast<long>(kScreen - 3));
}

TEST_F(DecodeFrame, RejectedHeadersAndFactorsDrawNothing) {
  const Bytes good = solid_image(16, 16);
  Bytes bad_magic = good;
  bad_magic[2] = 'X';
  struct Case {
    const Bytes* image;
    int16_t num, den;
  };
  const Case cases[] = {{&bad_magic, 1, 1}, {&good, 0, 1},   {&good, 1, 0},   {&good, 3, 2},
                        {&good, -3, 2},     {&good, 2, 402}, {&good, 1, 201}, {&good, 0, 0}};
  for (const Case& cs : cases) {
    mem.fill(c.lin, 5, kScreen);
    draw(*cs.image, 100, 50, cs.num, cs.den);
    ASSERT_EQ(drawn(), Bytes(kScreen, 5)) << cs.num << "/" << cs.den;
  }
  // 2/400 reduces to 1/200, the largest denominator drawn.
  draw(good, 100, 50, 2, 400);
  EXPECT_NE(drawn(), Bytes(kScreen, 5));
}

TEST_F(DecodeFrame, SizeComesFromTheHeaderOrIsMinusOne) {
  const pc::FarPtr out = put(Bytes(4, 0));
  auto size_of = [&](const Bytes& image) {
    zolk::pksc_size(p.mem(), put(image), out, out + 2);
    return std::pair<int, int>{mem.read16(out), mem.read16(out + 2)};
  };
  Bytes img = solid_image(37, 5);
  EXPECT_EQ(size_of(img), (std::pair<int, int>{37, 5}));
  Bytes bad = img;
  bad[0] = 'p';
  EXPECT_EQ(size_of(bad), (std::pair<int, int>{0xFFFF, 0xFFFF}));
  // Byte 4 is not the header opcode: no size, yet decode_frame executes it as an opcode.
  Bytes odd = {'P', 'K', 'S', 'C', 0x61, 0x2A, 0x03, 0x00, 0x08};
  EXPECT_EQ(size_of(odd), (std::pair<int, int>{0xFFFF, 0xFFFF}));
  draw(odd, 10, 20);
  EXPECT_EQ(at(10, 20), 0x2A);
  EXPECT_EQ(at(11, 20), 0x2A);
  EXPECT_EQ(at(12, 20), 0);
}

TEST_F(DecodeFrame, MirroredRowsRunLeftwardFromX) {
  draw(pksc(3, 2, {copy_run({1, 2, 3}), fill_run(3, 9)}), 319, 32, 1, -1);
  EXPECT_EQ(at(319, 32), 1);
  EXPECT_EQ(at(318, 32), 2);
  EXPECT_EQ(at(317, 32), 3);
  for (int x = 317; x < 320; ++x) EXPECT_EQ(at(x, 33), 9);
  EXPECT_EQ(at(316, 32), 0);
}

TEST_F(DecodeFrame, FlippedRowsRunUpwardFromY) {
  draw(pksc(1, 3, {copy_run({1}), copy_run({2}), copy_run({3})}), 0, 143, -1, 1);
  EXPECT_EQ(at(0, 143), 1);
  EXPECT_EQ(at(0, 142), 2);
  EXPECT_EQ(at(0, 141), 3);
  EXPECT_EQ(at(0, 144), 0);
  EXPECT_EQ(at(0, 140), 0);
}

TEST_F(DecodeFrame, FullFractionDrawsAsUnscaled) {
  const Bytes img = solid_image(100, 60);
  draw(img, 20, 30, 1, 1);
  const Bytes unscaled = drawn();
  mem.fill(c.lin, 0, kScreen);
  draw(img, 20, 30, 35, 35);
  EXPECT_EQ(drawn(), unscaled);
  mem.fill(c.lin, 0, kScreen);
  draw(img, 20 + 99, 30 + 59, -35, -35);
  Bytes flipped_mirrored = drawn();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(flipped_mirrored[static_cast<size_t>((89 - y) * 320 + 119 - x)],
                unscaled[static_cast<size_t>((30 + y) * 320 + 20 + x)]);
}

TEST_F(DecodeFrame, HalfKeepsOddColumnsAndRowsStartingOneRowDown) {
  std::vector<Bytes> rows;
  for (int y = 0; y < 8; ++y) rows.push_back(copy_run(ramp(8, static_cast<uint8_t>(16 * y))));
  draw(pksc(8, 8, rows), 100, 50, 1, 2);
  for (int ky = 0; ky < 4; ++ky)
    for (int kx = 0; kx < 4; ++kx)
      EXPECT_EQ(at(100 + kx, 51 + ky), 16 * (2 * ky + 1) + 2 * kx + 1) << kx << "," << ky;
  Bytes all = drawn();
  EXPECT_EQ(std::count(all.begin(), all.end(), 0), static_cast<long>(kScreen - 16));
}

TEST_F(DecodeFrame, DroppedRowsAreSteppedOverByTheirLength) {
  // At 1/2 row 0 is dropped; its data holds an end opcode that would stop the image.
  Bytes img = pksc(2, 2, {{0x08, 0x08}, copy_run({4, 5})});
  draw(img, 0, 0, 1, 2);
  EXPECT_EQ(at(0, 1), 5);  // column 1 of row 1, at y + 1
}

TEST_F(DecodeFrame, ReducedFillsAndSkipsCountWholeMaskPeriods) {
  // 2/3 drops every column and row i with i mod 3 = 0, so image row 1 is the first drawn,
  // at y + 1. Its 334-pixel fill keeps 111 x 2 columns and drops column 333; the copy's
  // columns 334 and 335 are kept, 336 dropped; the skip over 337..341 passes 4 kept columns;
  // of the last copy, column 342 is dropped and 343 kept.
  draw(pksc(320, 2,
            {fill_run(5, 1),
             cat({fill_run(334, 6, true), copy_run({1, 2, 3}), skip_run(5), copy_run({8, 9})})}),
       0, 0, 2, 3);
  const uint32_t row = c.lin + 320;
  for (uint32_t i = 0; i < 222; ++i) ASSERT_EQ(mem.read8(row + i), 6) << i;
  EXPECT_EQ(mem.read8(row + 222), 1);
  EXPECT_EQ(mem.read8(row + 223), 2);
  for (uint32_t i = 224; i < 228; ++i) EXPECT_EQ(mem.read8(row + i), 0) << i;
  EXPECT_EQ(mem.read8(row + 228), 9);
  Bytes all = drawn();
  EXPECT_EQ(std::count(all.begin(), all.end(), 0), static_cast<long>(kScreen - 225));
}

// decode_frame against the reference drawing, for random images in every direction and at
// many reductions.
TEST_F(DecodeFrame, DrawsRandomImagesAsTheReferenceDoes) {
  std::mt19937 rng(1234);
  const int16_t fractions[][2] = {{1, 1},   {1, 2},   {2, 3}, {3, 4},     {1, 35},
                                  {17, 35}, {34, 35}, {5, 7}, {199, 200}, {1, 200}};
  for (int iter = 0; iter < 160; ++iter) {
    const auto w = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 320)(rng));
    const auto h = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 199)(rng));
    const int kind = iter % 3;
    media::IndexedImage img = random_image(rng, w, h, kind);
    std::optional<uint8_t> transparent;
    if (iter % 2) transparent = img.pixels[img.pixels.size() / 2];
    Bytes enc;
    try {
      enc = media::encode_pksc(img, {.transparent = transparent});
    } catch (const media::PkscError&) {
      continue;  // too large for one segment
    }
    const auto& f = fractions[iter % 10];
    const bool flip = iter & 4, mirror = iter & 8;
    const auto num = static_cast<int16_t>(flip ? -f[0] : f[0]);
    const auto den = static_cast<int16_t>(mirror ? -f[1] : f[1]);
    auto [dw, dh] = drawn_size(w, h, num, den);
    const int shift = f[0] == f[1] ? 0 : 1;
    // A place where every drawn pixel is on the screen.
    const int x = mirror ? std::uniform_int_distribution<int>(dw - 1, 319)(rng)
                         : std::uniform_int_distribution<int>(0, 320 - dw)(rng);
    const int y = flip ? std::uniform_int_distribution<int>(dh - 1 + shift, 199)(rng)
                       : std::uniform_int_distribution<int>(0, 200 - dh - shift)(rng);
    Bytes background(kScreen);
    for (auto& b : background) b = static_cast<uint8_t>(rng());
    load(c, background);
    draw(enc, x, y, num, den);
    Bytes want = background;
    reference_draw(want, img, transparent, {x, y, num, den});
    ASSERT_EQ(drawn(), want) << "iteration " << iter << ": " << w << "x" << h << " at " << x << "," << y
                             << " " << num << "/" << den;
    ASSERT_TRUE(guards_intact(c));
  }
}

// --- damaged streams ---

TEST_F(DecodeFrame, RunsPastTheDestinationWriteOnlyInsideIt) {
  // Row 199 with a 335-pixel fill from column 100: 220 pixels inside, the rest would pass
  // offset 63999. Mirrored from column 5 of row 0: 6 inside, the rest would wrap to 65535...
  draw(pksc(320, 1, {fill_run(335, 3, true)}), 100, 199);
  EXPECT_EQ(at(319, 199), 3);
  EXPECT_TRUE(guards_intact(c));
  draw(pksc(320, 1, {copy_run(ramp(200), true)}), 5, 0, 1, -1);
  EXPECT_EQ(at(0, 0), 6);
  EXPECT_TRUE(guards_intact(c));
  // A flipped image running above row 0 wraps to offsets near 65535 and writes nothing there.
  draw(solid_image(16, 16), 10, 5, -1, 1);
  EXPECT_EQ(at(10, 0), 1 + 7 * 5);  // pixel 0 of image row 5
  EXPECT_TRUE(guards_intact(c));
}

TEST_F(DecodeFrame, DecodingStopsAtTheEndOfTheImageSegment) {
  // An image without an end opcode in the last bytes of a segment; the segment's first
  // bytes hold opcodes that would fill the screen if reading wrapped around.
  const uint16_t seg = static_cast<uint16_t>(put(Bytes(0x10000, 0)).seg);
  Bytes tail = {'P', 'K', 'S', 'C', 0x03, 0x00, 0x61, 0x09};
  mem.copy_in(pc::FarPtr{seg, static_cast<uint16_t>(0x10000 - tail.size())}.linear(), tail.data(),
              tail.size());
  Bytes head = {0x01, 0xFF, 0x07, 0x01, 0xFF, 0x07};
  mem.copy_in(pc::FarPtr{seg, 0}.linear(), head.data(), head.size());
  const pc::FarPtr image{seg, static_cast<uint16_t>(0x10000 - tail.size())};
  for (int16_t den : {int16_t{1}, int16_t{2}}) {
    mem.fill(c.lin, 0, kScreen);
    zolk::decode_frame(p.mem(), image, 0, 0, 1, den, c.seg);
    Bytes all = drawn();
    EXPECT_EQ(std::count(all.begin(), all.end(), 7), 0) << den;
    EXPECT_LE(std::count(all.begin(), all.end(), 9), 2) << den;
  }
}

}  // namespace
