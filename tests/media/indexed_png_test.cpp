/*
 * Checks that indexed pictures survive being written and read back, and that the reader copes with
 * PNG files it did not write itself. Those come from write_png or direct libpng calls and go
 * through a temporary directory. read_indexed_png then fills a PalettedImage with one index byte
 * per pixel, a flat palette of 6-bit red, green and blue values, and the number of entries used. A
 * refusal shows as a false result with the reason in the error string.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <random>

#include "media/indexed_png.h"
#include "support/fixture.h"

namespace {

TEST(IndexedPng, WritesAndReadsBackIndicesAndSixBitColours) {
  testing_support::TempDir dir;
  // The fixed seed gives the same picture on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  media::IndexedImage img(37, 11);
  for (auto& v : img.pixels) v = static_cast<uint8_t>(rng());
  media::DacPalette pal;
  // Kept to 0 to 63, the range of a 6-bit channel; larger values could not come back unchanged.
  for (auto& v : pal) v = static_cast<uint8_t>(rng() % 64);
  const std::string path = (dir.path() / "a.png").string();
  std::string error;
  ASSERT_TRUE(media::write_indexed_png(path, img, pal, &error)) << error;
  media::PalettedImage back;
  ASSERT_TRUE(media::read_indexed_png(path, &back, &error)) << error;
  EXPECT_EQ(back.image, img);
  EXPECT_EQ(back.palette, pal);
  EXPECT_EQ(back.palette_entries, 256);
}

TEST(IndexedPng, EightBitChannelsKeepTheirTopSixBits) {
  for (int v = 0; v < 256; ++v) ASSERT_EQ(media::to_dac(static_cast<uint8_t>(v)), v >> 2);
  // Widening a 6-bit value and narrowing it again must return the same value for all 64, or a
  // palette would drift each time a picture is saved and reloaded.
  for (uint8_t d = 0; d < 64; ++d) {
    ASSERT_EQ(media::to_dac(media::dac_to_8bit(d)), d);
    ASSERT_EQ(media::dac_to_8bit(d) >> 2, d);
  }
  // A plain shift would give 63 << 2 = 252. Full brightness has to reach 255, so the low two bits
  // must be filled as well.
  EXPECT_EQ(media::dac_to_8bit(63), 255);
}

// Writes a PNG with libpng directly: bit depth and colour type as given.
void write_png(const std::string& path, int width, int height, int depth, int colour_type,
               const std::vector<png_color>& palette, const std::vector<std::vector<png_byte>>& rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette belongs to the header information and must be set before png_write_info. The
  // true-colour pictures pass an empty one and get no PLTE chunk.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // Rows go out as they are, so the caller packs them for the given depth. libpng takes the row
  // length from width, depth and colour type, and a shorter vector would be read past its end.
  for (const auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(IndexedPng, ReadsPackedPalettePictures) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "two_bit.png").string();
  // 2 bits per pixel: indices 0 1 2 3 0 packed as 00 01 10 11 | 00 000000.
  write_png(path, 5, 1, 2, PNG_COLOR_TYPE_PALETTE, {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {4, 8, 252}},
            {{0x1B, 0x00}});
  media::PalettedImage img;
  std::string error;
  ASSERT_TRUE(media::read_indexed_png(path, &img, &error)) << error;
  EXPECT_EQ(img.image.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 0}));
  // Counts the entries in the file's own palette, not the 256 that the flat array has room for.
  EXPECT_EQ(img.palette_entries, 4);
  // Entry e starts at 3 * e. Index 3 is the red of entry 1 (255 >> 2 = 63), 7 the green of entry 2
  // (128 >> 2 = 32), and 9 and 11 the red and blue of entry 3 (4 >> 2 = 1, 252 >> 2 = 63).
  EXPECT_EQ(img.palette[3], 63);
  EXPECT_EQ(img.palette[7], 32);
  EXPECT_EQ(img.palette[9], 1);
  EXPECT_EQ(img.palette[11], 63);
}

// True-colour pictures, as most editors write them: colours numbered in the order they first
// appear (two that differ only below the DAC's 6 bits are one), transparent pixels as index 0,
// and never an entry the program animates.
TEST(IndexedPng, ReadsRgbAndRgbaAsIndices) {
  testing_support::TempDir dir;
  const std::string rgb = (dir.path() / "rgb.png").string();
  write_png(rgb, 4, 1, 8, PNG_COLOR_TYPE_RGB, {}, {{200, 0, 0, 9, 9, 9, 201, 1, 2, 200, 0, 0}});
  media::PalettedImage img;
  std::string error;
  ASSERT_TRUE(media::read_indexed_png(rgb, &img, &error)) << error;
  // The third pixel, 201, 1, 2, shifts down to 50, 0, 0, the same as 200, 0, 0, and so shares
  // index 0. The second becomes 2, 2, 2 and takes index 1.
  EXPECT_EQ(img.image.pixels, (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(img.palette[0], 50);
  EXPECT_EQ(img.palette[3], 2);
  EXPECT_EQ(img.palette_entries, 2);

  const std::string rgba = (dir.path() / "rgba.png").string();
  write_png(rgba, 3, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {}, {{0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255}});
  ASSERT_TRUE(media::read_indexed_png(rgba, &img, &error)) << error;
  // The first and last pixels are both black, but the first is transparent. It takes index 0, and
  // opaque black gets an entry of its own, 2.
  EXPECT_EQ(img.image.pixels, (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(img.palette[3], 63);

  const std::string many = (dir.path() / "many.png").string();
  std::vector<png_byte> row;
  // Steps of 4 survive the cut to 6 bits, so all 247 colours stay distinct: red runs through 64
  // values, then green moves up one step.
  for (int i = 0; i < 247; ++i)
    row.insert(row.end(), {static_cast<png_byte>(4 * (i % 64)), static_cast<png_byte>(4 * (i / 64)), 0});
  write_png(many, 247, 1, 8, PNG_COLOR_TYPE_RGB, {}, {row});
  EXPECT_FALSE(media::read_indexed_png(many, &img, &error));
  EXPECT_NE(error.find("more than 246 colours"), std::string::npos) << error;
  // Dropping the last pixel leaves 246 colours, exactly the limit, which fill indices 0 to 245.
  row.resize(246 * 3);
  write_png(many, 246, 1, 8, PNG_COLOR_TYPE_RGB, {}, {row});
  ASSERT_TRUE(media::read_indexed_png(many, &img, &error)) << error;
  EXPECT_EQ(*std::max_element(img.image.pixels.begin(), img.image.pixels.end()), 245);
}

TEST(IndexedPng, RefusesWhatIsNotAPng) {
  testing_support::TempDir dir;
  // Nine bytes, longer than the 8-byte PNG signature, so it is the content that gets refused and
  // not a file too short to compare.
  dir.write("text.png", {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!'});
  media::PalettedImage img;
  std::string error;
  EXPECT_FALSE(media::read_indexed_png((dir.path() / "text.png").string(), &img, &error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
  EXPECT_FALSE(media::read_indexed_png((dir.path() / "missing.png").string(), &img, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// A header that declares 65535 x 65535 pixels, with hardly any image data behind it: the size is
// refused from the header, before memory for the pixels is set aside (which would be 4 GiB).
TEST(IndexedPng, RefusesAPictureOverTheLimitFromItsHeader) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "huge.png").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 65535, 65535, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_color colours[2] = {{0, 0, 0}, {255, 255, 255}};
  png_set_PLTE(png, info, colours, 2);
  png_write_info(png, info);
  const png_byte idat[2] = {0x78, 0x9C};  // where the pixels would start
  // Writes the chunk by hand, with a two-byte zlib header as its only data. The file stops there,
  // without png_write_end, so a reader that went on to decode would find no pixels.
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat, sizeof idat);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  media::PalettedImage img;
  std::string error;
  EXPECT_FALSE(media::read_indexed_png(path, &img, &error));
  EXPECT_NE(error.find("65535 x 65535 pixels; at most 320 x 200"), std::string::npos) << error;
  // A limit given by the caller takes the place of 320 x 200, and the message quotes the one in
  // force.
  EXPECT_FALSE(media::read_indexed_png(path, &img, &error, {4096, 4096}));
  EXPECT_NE(error.find("at most 4096 x 4096"), std::string::npos) << error;
}

}  // namespace
