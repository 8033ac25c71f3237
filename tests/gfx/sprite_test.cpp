/*
 * Draws PKSC images through draw_sprite into a guarded canvas and checks position, scaling,
 * mirroring and clipping. The hand-made cases reduce the canvas to the bounding box and count of
 * its non-zero pixels, so they need images without the value 0 and a canvas that was zeroed
 * before. The random cases compare the whole canvas with a reference drawing over the same
 * background. The last tests feed rejected or damaged input, where only the absence of drawing or
 * of writes outside the canvas can be judged.
 */
#include "gfx/sprite.h"
#include "data/loader.h"
#include "gfx/pksc.h"
#include "gfx_fixture.h"
#include "media/pksc_encoder.h"

namespace {

using namespace gfx_test;

// All four bounds are inclusive; the default is the whole 320 x 200 screen.
struct Rect {
  int left = 0, right = 319, top = 0, bottom = 199;
};

struct DrawSprite : GfxTest {
  Canvas c = canvas();
  // Each call puts the image into the program's memory and frees it after drawing, so hundreds of
  // iterations don't pile up blocks. Negative coordinates reach draw_sprite as 16-bit wrapped
  // values, -5 as 65531.
  void draw(const Bytes& image, int x, int y, int16_t num = 1, int16_t den = 1, Rect r = {}) {
    const pc::FarPtr block = put(image);
    zolk::draw_sprite(p.mem(), block, static_cast<uint16_t>(x), static_cast<uint16_t>(y), num, den,
                      static_cast<uint16_t>(r.left), static_cast<uint16_t>(r.right),
                      static_cast<uint16_t>(r.top), static_cast<uint16_t>(r.bottom), c.seg);
    zolk::para_free(p, block);
  }
  // The columns and rows that hold drawn (non-zero) pixels.
  struct Extent {
    // The start values lie outside the screen on the wrong side, so the first pixel replaces them
    // all. If nothing was drawn they stay, and the result equals a default Extent.
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1, count = 0;
    bool operator==(const Extent&) const = default;
  };
  Extent extent() {
    Extent e;
    Bytes s = screen(c);
    for (int i = 0; i < 64000; ++i) {
      if (!s[static_cast<size_t>(i)]) continue;
      e.x0 = std::min(e.x0, i % 320);
      e.x1 = std::max(e.x1, i % 320);
      e.y0 = std::min(e.y0, i / 320);
      e.y1 = std::max(e.y1, i / 320);
      ++e.count;
    }
    return e;
  }
};

TEST_F(DrawSprite, SixteenSquareAtTheScreenEdges) {
  struct Case {
    int x, y;
    int16_t num, den;
    Extent want;
  };
  const Extent none;
  // A negative den mirrors: from x = 5 the columns run left to -10, and 0 to 5 remain. A negative
  // num flips: from y = 10 the rows run up to -5, and 0 to 10 remain. At (-5, -3) the first 5
  // columns and 3 rows are lost, which leaves 11 x 13.
  const Case cases[] = {
      {100, 50, 1, 1, {100, 115, 50, 65, 256}},
      {310, 190, 1, 1, {310, 319, 190, 199, 100}},
      {-5, -3, 1, 1, {0, 10, 0, 12, 11 * 13}},
      {320, 100, 1, 1, none},
      {100, 201, 1, 1, none},
      {100, 200, 1, 1, none},
      {5, 50, 1, -1, {0, 5, 50, 65, 6 * 16}},
      {100, 10, -1, 1, {100, 115, 0, 10, 16 * 11}},
  };
  const Bytes img = solid_image(16, 16);
  for (const Case& cs : cases) {
    mem.fill(c.lin, 0, kScreen);
    draw(img, cs.x, cs.y, cs.num, cs.den);
    EXPECT_EQ(extent(), cs.want) << cs.x << "," << cs.y;
    EXPECT_TRUE(guards_intact(c));
  }
}

TEST_F(DrawSprite, PassedOverPixelsAreTheFirstOnesOfEachRow) {
  const Bytes img = solid_image(16, 16);
  draw(img, -5, -3);
  // Screen (0, 0) shows image pixel (5, 3), whose value is 1 + (5 + 21) % 250.
  EXPECT_EQ(mem.read8(c.lin), 1 + 5 + 21);
  // Screen (10, 12) is the image's last pixel, (15, 15). Together with the first one it shows that
  // the skipped pixels are not made up for at the far end.
  EXPECT_EQ(mem.read8(c.lin + 320 * 12 + 10), 1 + 15 + 7 * 15);
}

TEST_F(DrawSprite, RowWhollyLeftOfTheRectangleLeavesTheNextRowAtItsLeftEdge) {
  // Rectangle from column 50; row 0 ends before it, row 1 reaches into it.
  const Bytes img = pksc(80, 2, {fill_run(20, 3), cat({skip_run(10), fill_run(45, 4)})});
  draw(img, 10, 100, 1, 1, {50, 319, 0, 199});
  Extent e = extent();
  EXPECT_EQ(e, (Extent{50, 64, 101, 101, 15}));
}

TEST_F(DrawSprite, ScaledDrawingIsClippedInDrawnPixels) {
  // 1/2 of a 16 x 16 square: 8 x 8 drawn from (x, y + 1); clipping at column 2 and row 3.
  const Bytes img = solid_image(16, 16);
  draw(img, 0, 0, 1, 2, {2, 319, 3, 199});
  EXPECT_EQ(extent(), (Extent{2, 7, 3, 8, 6 * 6}));
  // The drawn pixel at (2, 3) is image pixel (5, 5): kept columns 1, 3, 5 and rows 1, 3, 5.
  EXPECT_EQ(mem.read8(c.lin + 3 * 320 + 2), 1 + 5 + 35);
}

// draw_sprite is decode_frame cut to the rectangle: random images, rectangles, places and
// factors (mirrored, flipped, reduced) against the reference drawing, including images
// that leave the screen on any side.
TEST_F(DrawSprite, DrawsTheReferenceCutToTheRectangle) {
  // The fixed seed repeats the same cases in each run of a build, so a reported iteration can be
  // reproduced.
  std::mt19937 rng(77);
  const int16_t fractions[][2] = {{1, 1}, {1, 2}, {2, 3}, {7, 9}, {1, 35}, {20, 35}, {3, 3}};
  for (int iter = 0; iter < 300; ++iter) {
    const auto w = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 120)(rng));
    const auto h = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 120)(rng));
    media::IndexedImage img = random_image(rng, w, h, iter % 3);
    std::optional<uint8_t> transparent;
    // Taking the first pixel's value ensures that the transparent value occurs in the image.
    if (iter % 2) transparent = img.pixels[0];
    const Bytes enc = media::encode_pksc(img, {.transparent = transparent});
    const auto& f = fractions[iter % 7];
    // The signs follow bits 3 and 4 of the counter, a cycle of 32 iterations, and the fractions a
    // cycle of 7. The two share no factor, so all 28 combinations come up within the first 224
    // iterations.
    const auto num = static_cast<int16_t>(iter & 8 ? -f[0] : f[0]);
    const auto den = static_cast<int16_t>(iter & 16 ? -f[1] : f[1]);
    const int x = std::uniform_int_distribution<int>(-130, 450)(rng);
    const int y = std::uniform_int_distribution<int>(-130, 330)(rng);
    Rect r;
    r.left = std::uniform_int_distribution<int>(0, 319)(rng);
    // Drawing the right bound from left upwards keeps the rectangle from being inverted; it may be
    // a single column.
    r.right = std::uniform_int_distribution<int>(r.left, 319)(rng);
    r.top = std::uniform_int_distribution<int>(0, 199)(rng);
    r.bottom = std::uniform_int_distribution<int>(r.top, 199)(rng);
    if (iter % 5 == 0) r = {};
    Bytes background(kScreen);
    // A random background makes skipped, transparent and clipped pixels count too: they must keep
    // the byte they had.
    for (auto& b : background) b = static_cast<uint8_t>(rng());
    load(c, background);
    draw(enc, x, y, num, den, r);
    Bytes want = background;
    reference_draw(want, img, transparent, {x, y, num, den}, r.left, r.right, r.top, r.bottom);
    ASSERT_EQ(screen(c), want) << "iteration " << iter << ": " << w << "x" << h << " at " << x << "," << y
                               << " " << num << "/" << den << " clip " << r.left << ".." << r.right << " x "
                               << r.top << ".." << r.bottom;
  }
}

TEST_F(DrawSprite, RejectedHeadersAndFactorsDrawNothing) {
  Bytes img = solid_image(16, 16);
  Bytes bad = img;
  bad[1] = 'x';
  struct Case {
    const Bytes* image;
    int16_t num, den;
  };
  // The canvas is not cleared between cases, since none may draw. The factors refused are a zero
  // on either side, an enlargement (3/2) and a reduction to 1/201 (2/402).
  for (const Case& cs :
       {Case{&bad, 1, 1}, Case{&img, 0, 1}, Case{&img, 1, 0}, Case{&img, 3, 2}, Case{&img, 2, 402}}) {
    draw(*cs.image, 50, 50, cs.num, cs.den);
    EXPECT_EQ(extent().count, 0) << cs.num << "/" << cs.den;
  }
}

// Random bytes behind the magic, and valid images with bytes changed, drawn in every mode at
// places all over the screen: nothing outside the destination changes.
TEST_F(DrawSprite, DamagedStreamsNeverWriteOutsideTheDestination) {
  std::mt19937 rng(5);
  const int16_t factors[][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {2, 3}, {-2, -3}, {1, -7}, {-5, 9}};
  for (int iter = 0; iter < 400; ++iter) {
    Bytes img;
    if (iter % 2 == 0) {
      img = {'P', 'K', 'S', 'C'};
      for (size_t n = std::uniform_int_distribution<size_t>(0, 3000)(rng); n > 0; --n)
        img.push_back(static_cast<uint8_t>(rng()));
    } else {
      img = media::encode_pksc(random_image(rng, 64, 40, iter % 3));
      for (int k = std::uniform_int_distribution<int>(1, 8)(rng); k > 0; --k)
        img[std::uniform_int_distribution<size_t>(4, img.size() - 1)(rng)] = static_cast<uint8_t>(rng());
    }
    const Rect r{40, 200, 30, 150};
    const auto& f = factors[iter % 8];
    const int x = std::uniform_int_distribution<int>(-200, 500)(rng);
    const int y = std::uniform_int_distribution<int>(-200, 400)(rng);
    draw(img, x, y, f[0], f[1], r);
    // A damaged stream has no picture to compare with, so what it draws inside the canvas is left
    // open.
    ASSERT_TRUE(guards_intact(c)) << iter;
  }
}

}  // namespace
