/*
 * Encodes byte strings and whole pictures and runs the result through the program's own decoders.
 * Plain streams go from encode_pic_stream through the local unpack() to zolk::pic::unpack.
 * Pictures go from encode_pic into emulated memory and through zolk::pic_decode onto a canvas,
 * while a recorder catches the palette. The random data comes from seeded generators, so a failing
 * iteration can be repeated. A few short streams are compared byte for byte as well.
 */
#include "media/pic_encoder.h"
#include "gfx/gfx_fixture.h"
#include "gfx/pic_stream.h"
#include "gfx/picture.h"
#include "pc/vga.h"

namespace {

using namespace gfx_test;
using media::IndexedImage;

// Trimming to out_bytes makes a comparison with the input check the length as well as the content.
Bytes unpack(const Bytes& stream, uint32_t capacity = 65535) {
  Bytes out(capacity);
  const auto r = zolk::pic::unpack(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), capacity);
  EXPECT_TRUE(r.ended);
  out.resize(r.out_bytes);
  return out;
}

// Data of several kinds: noise, runs, two-byte patterns, repeats of earlier pieces, ramps,
// reversed pieces, pieces shifted by a constant, and plenty of bytes that are code values.
Bytes random_data(std::mt19937& rng, size_t n) {
  Bytes d;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  while (d.size() < n) {
    const int kind = pick(0, 7);
    const size_t len = static_cast<size_t>(pick(1, 300));
    if (kind == 0 || d.size() < 4) {
      for (size_t i = 0; i < len; ++i) d.push_back(static_cast<uint8_t>(rng()));
    } else if (kind == 1) {
      d.insert(d.end(), len, static_cast<uint8_t>(rng()));
    } else if (kind == 2) {
      const auto a = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
      for (size_t i = 0; i < len; ++i) d.push_back(i % 2 ? b : a);
    } else if (kind == 3 || kind == 5 || kind == 6) {
      // The source may run into bytes this loop has just added: a plain copy starting at the last
      // byte repeats it. Kind 5 walks backwards and stays on d[0] once it gets there; kind 6 adds
      // one constant to the whole piece.
      const size_t from = static_cast<size_t>(pick(0, static_cast<int>(d.size()) - 1));
      const auto delta = static_cast<uint8_t>(kind == 6 ? rng() : 0);
      for (size_t i = 0; i < len && from + i < d.size(); ++i)
        d.push_back(static_cast<uint8_t>((kind == 5 ? d[from - std::min(from, i)] : d[from + i]) + delta));
    } else if (kind == 4) {
      const auto start = static_cast<uint8_t>(rng());
      for (size_t i = 0; i < len; ++i) d.push_back(static_cast<uint8_t>(start + i));
    } else {
      for (size_t i = 0; i < len; ++i) d.push_back(static_cast<uint8_t>(0xEC + rng() % 20));
    }
  }
  d.resize(n);
  return d;
}

TEST(PicStreamEncoder, RoundTripsThroughTheDecompressorForEveryCodeSetSize) {
  std::mt19937 rng(17);
  for (int iter = 0; iter < 120; ++iter) {
    const size_t n =
        iter % 10 == 0 ? 64000 : static_cast<size_t>(std::uniform_int_distribution<int>(0, 5000)(rng));
    const Bytes data = random_data(rng, n);
    // The set size goes by iter % 3 and the choice of codes by iter % 2, so six iterations cover
    // all pairs. The 64,000-byte inputs fall on even iterations and so use the rarest values.
    const size_t count = iter % 3 == 0 ? 4 : iter % 3 == 1 ? 8 : 20;
    // Rarest values, or arbitrary ones that the data is full of.
    std::vector<uint8_t> codes = media::rarest_codes(data, count);
    if (iter % 2) {
      codes.clear();
      for (size_t k = 0; k < count; ++k) codes.push_back(static_cast<uint8_t>(0xEC + k));
    }
    const Bytes stream = media::encode_pic_stream(data, {codes, true});
    ASSERT_EQ(unpack(stream), data) << "iteration " << iter << ", " << count << " codes";
  }
}

TEST(PicStreamEncoder, WritesTheHeaderForItsCodeSetSize) {
  const Bytes data = {1, 2, 3};
  // The four codes come first, then the data as it is, then the second code and 0 as the end mark.
  // With eight codes the first is written once more ahead of the set; with twenty the stream opens
  // with three equal bytes. Repeats can mark the size because the codes of a set must differ.
  EXPECT_EQ(media::encode_pic_stream(data, {{9, 8, 7, 6}, true}), (Bytes{9, 8, 7, 6, 1, 2, 3, 8, 0}));
  const Bytes eight = media::encode_pic_stream(data, {{9, 8, 7, 6, 5, 4, 3, 2}, true});
  EXPECT_EQ(Bytes(eight.begin(), eight.begin() + 9), (Bytes{9, 9, 8, 7, 6, 5, 4, 3, 2}));
  const Bytes twenty = media::encode_pic_stream(Bytes(10, 0), {media::rarest_codes(Bytes(10, 0), 20), true});
  EXPECT_EQ(twenty[0], twenty[1]);
  EXPECT_EQ(twenty[1], twenty[2]);
  EXPECT_EQ(unpack(twenty), Bytes(10, 0));
  // Without a header (the palette block), under the default code set.
  std::vector<uint8_t> defaults(zolk::pic::kDefaultCodeSet.begin() + 2, zolk::pic::kDefaultCodeSet.end());
  const Bytes block = media::encode_pic_stream({5, 6}, {defaults, false});
  EXPECT_EQ(block, (Bytes{5, 6, 0xFE, 0x00}));
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{1, 2, 3, 1}})
    EXPECT_THROW(media::encode_pic_stream(data, {bad, true}), media::PicError);
}

TEST(PicStreamEncoder, ReverseAndDeltaCopiesPayWhereTheDataHasThem) {
  std::mt19937 rng(23);
  Bytes mirrored, shifted;
  Bytes row(160);
  for (int y = 0; y < 100; ++y) {
    for (auto& b : row) b = static_cast<uint8_t>(rng() % 200);
    mirrored.insert(mirrored.end(), row.begin(), row.end());
    mirrored.insert(mirrored.end(), row.rbegin(), row.rend());
  }
  for (auto& b : row) b = static_cast<uint8_t>(rng() % 200);
  // Every row is the one above plus 1 in all its bytes, so a copy that adds a constant fits where
  // a plain copy of the row above does not. Sums past 255 wrap.
  for (int y = 0; y < 200; ++y)
    for (uint8_t b : row) shifted.push_back(static_cast<uint8_t>(b + y));
  for (const Bytes* data : {&mirrored, &shifted}) {
    const Bytes with8 = media::encode_pic_stream(*data, {media::rarest_codes(*data, 8), true});
    const Bytes with20 = media::encode_pic_stream(*data, {media::rarest_codes(*data, 20), true});
    // Twenty codes must get below two thirds of the size that eight reach.
    EXPECT_LT(with20.size() * 3, with8.size() * 2);
    EXPECT_EQ(unpack(with20), *data);
  }
}

// Whole pictures through pic_decode: the same pixels and the same palette at the DAC.
struct PicEncoder : GfxTest {
  DacRecorder rec{pm.machine};
  Canvas dest = canvas();
};

TEST_F(PicEncoder, PicturesRoundTripThroughPicDecode) {
  std::mt19937 rng(31);
  for (int iter = 0; iter < 8; ++iter) {
    IndexedImage img(320, 200);
    if (iter % 4 == 0) img = random_image(rng, 320, 200, 1);
    else if (iter % 4 == 1) img = random_image(rng, 320, 200, 2);
    else img.pixels = random_data(rng, 64000);
    media::DacPalette pal;
    for (auto& v : pal) v = static_cast<uint8_t>(rng() % 64);
    const size_t codes = iter < 4 ? 0 : iter == 4 ? 4 : iter == 5 ? 8 : 20;
    const Bytes file = media::encode_pic(img, pal, {codes});
    ASSERT_LE(file.size(), 65535u);
    // Uploads pile up in the recorder, so without this the count of 1 would hold for the first
    // picture alone.
    rec.uploads.clear();
    ASSERT_EQ(zolk::pic_decode(p, put(file), {dest.seg, 0}), 0) << iter;
    ASSERT_EQ(screen(dest), img.pixels) << iter;
    ASSERT_EQ(rec.uploads.size(), 1u);
    ASSERT_TRUE(std::equal(pal.begin(), pal.end(), rec.uploads[0].bytes.begin())) << iter;
    ASSERT_TRUE(guards_intact(dest));
  }
}

TEST_F(PicEncoder, RejectsPicturesOfAnotherSize) {
  media::DacPalette pal{};
  EXPECT_THROW(media::encode_pic(IndexedImage(320, 199), pal), media::PicError);
  EXPECT_THROW(media::encode_pic(IndexedImage(16, 16), pal), media::PicError);
  // The size is right here; five codes are what gets refused.
  EXPECT_THROW(media::encode_pic(IndexedImage(320, 200), pal, {5}), media::PicError);
}

}  // namespace
