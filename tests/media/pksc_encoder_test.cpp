/*
 * Encodes images with media::encode_pksc, draws them with the program's own decoder onto an
 * emulated screen and compares the result with reference_draw or with the source frames. Delta
 * frames are encoded against a predecessor and have to be drawn over it in order. Other tests pin
 * down exact bytes: row_opcodes() splits an encoded image into rows, and brute_force_row() finds
 * the shortest row by exhaustive search as a yardstick. The last two tests put encoded images into
 * sprite sheets and animations and draw them from there.
 */
#include <functional>

#include "data/loader.h"
#include "gfx/gfx_fixture.h"
#include "gfx/pksc.h"
#include "gfx/sprite.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"

namespace {

using namespace gfx_test;
using media::IndexedImage;

struct PkscEncoder : GfxTest {
  Canvas c = canvas();
  // Draws the image at (x, y) over the screen.
  void draw(const Bytes& image, int x, int y) {
    // The block is released after each draw, so that dozens of draws in one test do not add up in
    // emulated memory.
    const pc::FarPtr block = put(image);
    zolk::decode_frame(p.mem(), block, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1, 1, c.seg);
    zolk::para_free(p, block);
  }
};

// The image's row opcodes: for each row, its opcode and length.
std::vector<std::pair<uint8_t, uint32_t>> row_opcodes(const Bytes& enc) {
  std::vector<std::pair<uint8_t, uint32_t>> rows;
  // The header takes ten bytes. 03h is followed by a one-byte length, 04h by a two-byte one, low
  // byte first; the length leaves out the opcode and itself. 08h must be the last byte of the
  // image.
  size_t at = 10;
  while (enc[at] == 0x03 || enc[at] == 0x04) {
    const uint32_t len = enc[at] == 0x03 ? enc[at + 1] : uint32_t{enc[at + 1]} | uint32_t{enc[at + 2]} << 8;
    rows.push_back({enc[at], len});
    at += (enc[at] == 0x03 ? 2 : 3) + len;
  }
  EXPECT_EQ(enc[at], 0x08);
  EXPECT_EQ(at + 1, enc.size());
  return rows;
}

TEST_F(PkscEncoder, RandomImagesRoundTrip) {
  std::mt19937 rng(11);
  const std::pair<int, int> sizes[] = {{1, 1},  {320, 1}, {1, 200},   {16, 16},       {80, 3},
                                       {81, 2}, {255, 7}, {320, 112}, {333 - 13, 150}};
  for (int iter = 0; iter < 90; ++iter) {
    // Nine sizes and a transparency cycle of four have no common factor, so 36 iterations give
    // every size with and without transparency. Widths 80 and 81 lie on either side of the longest
    // short run.
    const auto& s = sizes[iter % 9];
    IndexedImage img =
        random_image(rng, static_cast<uint16_t>(s.first), static_cast<uint16_t>(s.second), iter % 3);
    std::optional<uint8_t> transparent;
    // Taken from the image itself, so at least one pixel is transparent; a 1 x 1 image vanishes
    // entirely.
    if (iter % 4 >= 2) transparent = img.pixels[img.pixels.size() / 3];
    const Bytes enc = media::encode_pksc(img, {.transparent = transparent});
    ASSERT_EQ(media::pksc_dimensions(enc), (std::pair<uint16_t, uint16_t>{img.width, img.height}));
    Bytes background(kScreen);
    for (auto& b : background) b = static_cast<uint8_t>(rng());
    load(c, background);
    const int x = std::uniform_int_distribution<int>(0, 320 - img.width)(rng);
    const int y = std::uniform_int_distribution<int>(0, 200 - img.height)(rng);
    draw(enc, x, y);
    Bytes want = background;
    reference_draw(want, img, transparent, {x, y});
    ASSERT_EQ(screen(c), want) << iter;
  }
}

// Animation frames drawn over their predecessors reproduce every frame exactly.
TEST_F(PkscEncoder, DeltaFramesOverTheirPredecessorsRoundTrip) {
  std::mt19937 rng(21);
  IndexedImage frame = random_image(rng, 320, 112, 1);
  load(c, Bytes(kScreen, 0));
  draw(media::encode_pksc(frame), 0, 32);
  size_t full = media::encode_pksc(frame).size(), deltas = 0;
  for (int k = 0; k < 40; ++k) {
    IndexedImage next = frame;
    // Change a few rectangles, sometimes to the colour already there.
    for (int r = std::uniform_int_distribution<int>(0, 6)(rng); r > 0; --r) {
      const int x0 = std::uniform_int_distribution<int>(0, 319)(rng),
                y0 = std::uniform_int_distribution<int>(0, 111)(rng);
      const int w = std::uniform_int_distribution<int>(1, 60)(rng),
                h = std::uniform_int_distribution<int>(1, 30)(rng);
      const auto v = static_cast<uint8_t>(rng());
      // Rectangles are cut off at the right and lower edges of the frame. Every fifth frame fills
      // them with noise, the others with one colour each; with no rectangles the delta has nothing
      // to draw.
      for (int y = y0; y < std::min(112, y0 + h); ++y)
        for (int x = x0; x < std::min(320, x0 + w); ++x)
          next.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) =
              k % 5 == 0 ? static_cast<uint8_t>(rng()) : v;
    }
    const Bytes enc = media::encode_pksc(next, {.transparent = std::nullopt, .previous = &frame});
    deltas += enc.size();
    draw(enc, 0, 32);
    const Bytes s = screen(c);
    ASSERT_TRUE(std::equal(next.pixels.begin(), next.pixels.end(), s.begin() + 32 * 320)) << "frame " << k;
    // Must come after the drawing: frame has to be what the screen shows, since the next delta may
    // leave out pixels equal to it.
    frame = next;
  }
  EXPECT_LT(deltas / 40, full / 2);
}

TEST_F(PkscEncoder, UnchangedPixelsJoinARunWhereThatIsShorter) {
  IndexedImage prev(9, 1, 5), next(9, 1, 5);
  // Changed, unchanged, changed: one copy of 3 (4 bytes) beats copy, skip, copy (5 bytes).
  next.pixels = {1, 5, 2, 5, 5, 5, 5, 5, 5};
  // 12h copies three pixels, and the unchanged tail costs nothing. Split up, the row would be 10h
  // 1, B0h, 10h 2, one byte more.
  const Bytes enc = media::encode_pksc(next, {.transparent = std::nullopt, .previous = &prev});
  EXPECT_EQ(Bytes(enc.begin() + 10, enc.end()), (Bytes{0x03, 0x04, 0x12, 1, 5, 2, 0x08}));
  // Transparent pixels never join: they must stay undrawn.
  IndexedImage sprite(3, 1);
  sprite.pixels = {1, 0, 2};
  const Bytes s = media::encode_pksc(sprite, {.transparent = 0});
  EXPECT_EQ(Bytes(s.begin() + 10, s.end()), (Bytes{0x03, 0x05, 0x10, 1, 0xB0, 0x10, 2, 0x08}));
}

// Smallest number of bytes for a row, by trying every division into runs.
uint32_t brute_force_row(const std::vector<uint8_t>& px, const std::vector<int>& need, size_t from) {
  if (from == px.size()) return 0;
  bool rest_skippable = true;
  for (size_t i = from; i < px.size(); ++i) rest_skippable &= need[i] != 2;
  // A rest without a pixel that must be drawn costs nothing, as a row may end early. Otherwise the
  // search starts from a number above any real cost, yet small enough that adding to it cannot
  // overflow.
  uint32_t best = rest_skippable ? 0 : 1u << 30;
  // Lengths up to 80 fit in the run's opcode; beyond that an extra byte holds the length less 80,
  // so 335 is the longest run. A skip costs 1, a copy 1 plus its pixels, a fill 2, and the extra
  // byte one more.
  for (size_t k = 1; from + k <= px.size() && k <= 335; ++k) {
    bool skip_ok = true, write_ok = true, uniform = true;
    for (size_t i = from; i < from + k; ++i) {
      skip_ok &= need[i] != 2;
      write_ok &= need[i] != 0;
      uniform &= px[i] == px[from];
    }
    // Nothing is remembered between calls, so the work doubles with each pixel; nine pixels
    // already have 256 divisions.
    const uint32_t rest = brute_force_row(px, need, from + k);
    const uint32_t l = k > 80 ? 1 : 0;
    if (skip_ok) best = std::min(best, 1 + l + rest);
    if (write_ok) best = std::min(best, static_cast<uint32_t>(1 + l + k) + rest);
    if (write_ok && uniform) best = std::min(best, 2 + l + rest);
  }
  return best;
}

TEST_F(PkscEncoder, RowsTakeTheFewestBytes) {
  std::mt19937 rng(8);
  for (int iter = 0; iter < 300; ++iter) {
    const auto w = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 9)(rng));
    IndexedImage prev(w, 1), img(w, 1);
    std::vector<int> need(w);  // 0 transparent, 1 unchanged, 2 must be drawn
    for (uint16_t x = 0; x < w; ++x) {
      img.pixels[x] = static_cast<uint8_t>(rng() % 3);  // 0 is transparent
      prev.pixels[x] = static_cast<uint8_t>(rng() % 3);
      need[x] = img.pixels[x] == 0 ? 0 : prev.pixels[x] == img.pixels[x] ? 1 : 2;
    }
    const Bytes enc = media::encode_pksc(img, {.transparent = 0, .previous = &prev});
    const auto rows = row_opcodes(enc);
    const uint32_t got = rows.empty() ? 0 : rows[0].second;
    ASSERT_EQ(got, brute_force_row(img.pixels, need, 0)) << iter;
  }
}

TEST_F(PkscEncoder, RunFormsAndRowOpcodes) {
  struct Case {
    const char* what;
    IndexedImage img;
    Bytes rows;  // what follows the header, up to and with 08h
  };
  auto line = [](std::vector<uint8_t> px) {
    IndexedImage i(static_cast<uint16_t>(px.size()), 1);
    i.pixels = std::move(px);
    return i;
  };
  const Case cases[] = {
      {"80 equal pixels: one short fill", line(std::vector<uint8_t>(80, 7)), {0x03, 0x02, 0xAF, 7, 0x08}},
      {"320 equal pixels: one long fill",
       line(std::vector<uint8_t>(320, 7)),
       {0x03, 0x03, 0x01, 240, 7, 0x08}},
      {"an empty last row is left out", IndexedImage(4, 3, 0), {0x08}},
  };
  for (const Case& cs : cases) {
    const Bytes enc = media::encode_pksc(cs.img, {.transparent = 0});
    EXPECT_EQ(Bytes(enc.begin() + 10, enc.end()), cs.rows) << cs.what;
  }
  // Long and short skips inside a row, and a row whose data passes 255 bytes takes 04h.
  std::mt19937 rng(1);
  for (uint16_t w : {uint16_t{252}, uint16_t{254}, uint16_t{320}}) {
    IndexedImage noise(w, 2);
    // Neighbours differ, 250 being followed by 1, so no fill fits and the row is one long copy:
    // opcode, extra byte and w pixels. Width 252 gives 254 bytes and 03h, width 254 gives 256 and
    // 04h.
    for (size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i] = static_cast<uint8_t>(1 + i % 250);
    const auto rows = row_opcodes(media::encode_pksc(noise));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second, w + 2u) << w;  // one long copy run
    EXPECT_EQ(rows[0].first, rows[0].second <= 255 ? 0x03 : 0x04) << w;
  }
  IndexedImage gap(200, 1, 0);
  gap.pixels[0] = 1;
  gap.pixels[199] = 2;
  // Between the two drawn pixels lie 198 others; the long skip 02h stores 198 - 80 = 118.
  const Bytes enc = media::encode_pksc(gap, {.transparent = 0});
  EXPECT_EQ(Bytes(enc.begin() + 10, enc.end()), (Bytes{0x03, 0x06, 0x10, 1, 0x02, 118, 0x10, 2, 0x08}));
}

TEST_F(PkscEncoder, RejectsWhatTheFormatCannotHold) {
  IndexedImage ok(10, 10);
  IndexedImage other(10, 11);
  std::mt19937 rng(2);
  // In the last case a row of 320 pixels without runs takes 3 + 2 + 320 = 325 bytes, so 202 rows
  // come to 65,650, over the 65,536 of a segment.
  const std::function<void()> bad[] = {
      [] { media::encode_pksc(IndexedImage(0, 5)); },
      [] { media::encode_pksc(IndexedImage(321, 5)); },
      [] { media::encode_pksc(IndexedImage(5, 0)); },
      [&] { media::encode_pksc(ok, {.transparent = std::nullopt, .previous = &other}); },
      [&] { media::encode_pksc(random_image(rng, 320, 202, 0)); },  // noise: more than a segment
  };
  for (const auto& f : bad) EXPECT_THROW(f(), media::PkscError);
  EXPECT_NO_THROW(media::encode_pksc(IndexedImage(320, 200, 3)));
}

// --- containers ---

TEST_F(PkscEncoder, SpriteSheetIndexesItsImages) {
  std::mt19937 rng(4);
  std::vector<Bytes> images;
  std::vector<IndexedImage> sources;
  for (int i = 0; i < 12; ++i) {
    sources.push_back(
        random_image(rng, static_cast<uint16_t>(1 + i * 9), static_cast<uint16_t>(1 + i * 5), 1 + i % 2));
    images.push_back(media::encode_pksc(sources.back(), {.transparent = 0}));
  }
  const Bytes sheet = media::build_sprite_sheet(images);
  EXPECT_EQ(media::read_sprite_sheet(sheet), images);
  const pc::FarPtr block = put(sheet);
  for (uint16_t i = 0; i < 12; ++i) {
    const pc::FarPtr img = zolk::sheet_image(p.mem(), block.seg, i);
    // The images share the sheet's segment and differ in offset, so a sheet has to fit in 64 KiB;
    // the 40,000 + 30,000 bytes below do not.
    EXPECT_EQ(img.seg, block.seg);
    load(c, Bytes(kScreen, 0));
    zolk::draw_sprite(p.mem(), img, 3, 4, 1, 1, 0, 319, 0, 199, c.seg);
    Bytes want(kScreen, 0);
    reference_draw(want, sources[i], 0, {3, 4});
    ASSERT_EQ(screen(c), want) << i;
  }
  EXPECT_THROW(media::build_sprite_sheet({}), media::ContainerError);
  EXPECT_THROW(media::build_sprite_sheet({Bytes(40000), Bytes(30000)}), media::ContainerError);
  EXPECT_THROW(media::read_sprite_sheet({0x05, 0x00, 0, 0, 0}), media::ContainerError);
  EXPECT_THROW(media::read_sprite_sheet({0x04, 0x00, 0x09, 0x00, 1}), media::ContainerError);
}

TEST_F(PkscEncoder, AnimationPlaysBackItsFrames) {
  std::mt19937 rng(6);
  media::DacPalette pal;
  for (auto& v : pal) v = static_cast<uint8_t>(rng() % 64);
  std::vector<IndexedImage> frames = {random_image(rng, 320, 112, 1)};
  for (int k = 1; k < 8; ++k) {
    IndexedImage f = frames.back();
    for (int i = 0; i < 2000; ++i)
      f.pixels[static_cast<size_t>(rng()) % f.pixels.size()] = static_cast<uint8_t>(rng());
    frames.push_back(f);
  }
  std::vector<Bytes> encoded;
  for (size_t k = 0; k < frames.size(); ++k)
    encoded.push_back(media::encode_pksc(
        frames[k], {.transparent = std::nullopt, .previous = k ? &frames[k - 1] : nullptr}));
  const Bytes ani = media::build_ani(pal, encoded);
  const media::AniContents back = media::read_ani(ani);
  EXPECT_EQ(back.palette, pal);
  EXPECT_EQ(back.frames, encoded);
  // Played the way the players walk the table: entry k from the block's start.
  const pc::FarPtr block = put(ani);
  // Entry 0 points at the palette, which follows the table directly, so it is the table's length
  // too: 8 + 2 entries of 4 bytes make 40, and 40 / 4 gives 10 back. The frames are entries 1 to
  // 8; the loop stops before the last entry.
  const uint32_t n = mem.read16(block) / 4;
  ASSERT_EQ(n, frames.size() + 2);
  load(c, Bytes(kScreen, 0));
  for (uint32_t k = 1; k + 1 < n; ++k) {
    // The entry is added to a linear address, which is then split into a segment and a remainder
    // below 16, for example 12345h into 1234h:0005h. So a frame may start beyond the first 64 KiB
    // of the block.
    const uint32_t at = block.linear() + mem.read32(block + static_cast<int>(4 * k));
    zolk::decode_frame(p.mem(), {static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)}, 0, 32, 1, 1,
                       c.seg);
    const Bytes s = screen(c);
    ASSERT_TRUE(std::equal(frames[k - 1].pixels.begin(), frames[k - 1].pixels.end(), s.begin() + 32 * 320))
        << k;
  }
  Bytes pal_in_file(768);
  mem.copy_out(block.linear() + 4 * n, pal_in_file.data(), 768);
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), pal_in_file.begin()));
  // A table with no frames still has its palette.
  EXPECT_TRUE(media::read_ani(media::build_ani(pal, {})).frames.empty());
  // Zeros give a first entry of 0, and so a table without entries.
  EXPECT_THROW(media::read_ani(Bytes(100, 0)), media::ContainerError);
}

}  // namespace
