// ani build and gra build of images that each have a palette of their own: the colours the
// program shows, decoded by ani unpack and gra unpack, are the source images' colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "media/indexed_png.h"
#include "media/rgb_png.h"
#include "support/command.h"

namespace fs = std::filesystem;

namespace {

// Each test writes seeded random images into a temporary folder, runs the command-line tool on
// them as a separate process, and checks its exit code, its printed text and usually the images it
// unpacks again. Colours are made first, then spread over images whose palettes number them
// differently, so most checks look a pixel up through its palette instead of comparing indices.
// The fixture's folder ties the steps together: sources, built file and unpacked frames all live
// there, and a build must succeed before its result is unpacked and read.
testing_support::CommandResult zolktool(const std::string& args) {
  return testing_support::run_command(std::string(ZOLKTOOL) + " " + args);
}

using Rgb = std::array<uint8_t, 3>;

// An image drawn from `colours`, stored with a palette of its own: only the colours it uses,
// in a shuffled order, as a quantiser writing each frame alone would.
media::PalettedImage own_palette_image(const std::vector<Rgb>& colours, uint16_t w, uint16_t h,
                                       std::mt19937& rng) {
  // Widening w before the multiplication keeps the product in size_t; two uint16_t values would
  // otherwise multiply as int.
  std::vector<size_t> pick(size_t{w} * h);
  for (auto& p : pick) p = rng() % colours.size();
  std::vector<size_t> used(pick.begin(), pick.end());
  // unique drops only neighbouring duplicates, so the sort has to come first. The shuffle
  // afterwards breaks the link between a colour's place in the list and its palette index, so two
  // images drawn from the same colours will normally number them differently.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::shuffle(used.begin(), used.end(), rng);
  media::PalettedImage img;
  img.image = media::IndexedImage(w, h);
  for (size_t i = 0; i < used.size(); ++i)
    for (int c = 0; c < 3; ++c) img.palette[3 * i + c] = colours[used[i]][c];
  // Each pixel gets the position of its colour in the shuffled list. If used is {7, 2, 5}, a pixel
  // that picked 2 is stored as 1. The search cannot miss, because used was made from pick, but the
  // cast to a byte holds only while an image uses at most 256 colours.
  for (size_t p = 0; p < pick.size(); ++p)
    img.image.pixels[p] = static_cast<uint8_t>(std::find(used.begin(), used.end(), pick[p]) - used.begin());
  return img;
}

// A palette is a flat run of three bytes per entry, so index 5 reads bytes 15, 16 and 17.
Rgb colour(const media::PalettedImage& img, size_t pixel) {
  const size_t i = img.image.pixels[pixel];
  return {img.palette[3 * i], img.palette[3 * i + 1], img.palette[3 * i + 2]};
}

// Components stay within 0 to 63, which leaves 64 * 64 * 64 = 262144 possible colours; asking for
// more would loop forever. Repeats are dropped, so the result has exactly n different entries.
std::vector<Rgb> distinct_colours(size_t n, std::mt19937& rng) {
  std::vector<Rgb> out;
  while (out.size() < n) {
    Rgb c{static_cast<uint8_t>(rng() % 64), static_cast<uint8_t>(rng() % 64),
          static_cast<uint8_t>(rng() % 64)};
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

class PaletteBuild : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run at the same time out of each other's
  // folders. Clearing first removes what an interrupted run with the same id may have left, since
  // the tests also check that certain files do not exist.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
        ("zolk_palette_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const media::PalettedImage& img) {
    const std::string path = (dir_ / name).string();
    std::string error;
    // ASSERT macros need a function returning void, so a failure here is recorded and the test
    // goes on with the path.
    EXPECT_TRUE(media::write_indexed_png(path, img.image, img.palette, &error)) << error;
    return path;
  }
  media::PalettedImage read(const std::string& name) {
    media::PalettedImage img;
    std::string error;
    // On failure the caller still gets an image, so the frame test checks the pixel count before
    // it compares.
    EXPECT_TRUE(media::read_indexed_png((dir_ / name).string(), &img, &error)) << error;
    return img;
  }
  fs::path dir_;
};

TEST_F(PaletteBuild, FramesQuantisedOneByOneUnpackToTheirOwnColoursPixelForPixel) {
  std::mt19937 rng(7);
  const auto colours = distinct_colours(200, rng);  // the union fits one palette
  std::vector<media::PalettedImage> frames;
  std::string list;
  // Frame k draws from colours 30k to 30k + 79: frame 0 from 0 to 79, frame 3 from 90 to 169.
  // Neighbours share 50 colours, which lie at differing indices in their palettes.
  for (int k = 0; k < 4; ++k) {
    // Each frame from its own part of the colours, so that the palettes really differ.
    std::vector<Rgb> part(colours.begin() + 30 * k, colours.begin() + 30 * k + 80);
    frames.push_back(own_palette_image(part, 64, 40, rng));
    list += " " + write("f" + std::to_string(k) + ".png", frames.back());
  }
  const testing_support::CommandResult built = zolktool("ani build " + (dir_ / "a.ani").string() + list);
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_NE(built.out.find("different palettes"), std::string::npos) << built.out;
  ASSERT_EQ(zolktool("ani unpack " + (dir_ / "a.ani").string() + " " + (dir_ / "out").string()).code, 0);
  // Unpacked frames are numbered from 1, so source frame 0 is compared with frame_001.png.
  for (int k = 0; k < 4; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame_%03d.png", k + 1);
    const media::PalettedImage got = read(name);
    ASSERT_EQ(got.image.pixels.size(), frames[static_cast<size_t>(k)].image.pixels.size());
    // Mismatches are counted and reported once per frame, not once for each of its 2560 pixels.
    size_t wrong = 0;
    for (size_t p = 0; p < got.image.pixels.size(); ++p)
      wrong += colour(got, p) != colour(frames[static_cast<size_t>(k)], p);
    EXPECT_EQ(wrong, 0u) << "frame " << k + 1;
  }
}

TEST_F(PaletteBuild, FramesSharingAPaletteKeepTheirIndices) {
  std::mt19937 rng(3);
  media::PalettedImage a = own_palette_image(distinct_colours(50, rng), 32, 16, rng), b = a;
  // The second frame keeps the first one's palette and moves every index on by one, with 49
  // wrapping to 0. The final check compares indices and not colours, so a build that renumbered
  // the palette would fail even if the picture looked the same.
  for (auto& v : b.image.pixels) v = static_cast<uint8_t>((v + 1) % 50);
  const testing_support::CommandResult built =
      zolktool("ani build " + (dir_ / "a.ani").string() + " " + write("a.png", a) + " " + write("b.png", b));
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_NE(built.out.find("agree"), std::string::npos) << built.out;
  ASSERT_EQ(zolktool("ani unpack " + (dir_ / "a.ani").string() + " " + (dir_ / "out").string()).code, 0);
  EXPECT_EQ(read("out/frame_002.png").image.pixels, b.image.pixels);
}

TEST_F(PaletteBuild, MoreThan256ColoursAreReducedOrRefusedNamingTheFrame) {
  std::mt19937 rng(5);
  const auto colours = distinct_colours(400, rng);
  // The two images draw from separate halves of 200 colours. Each fits a palette alone, and the
  // limit is passed only when the second joins, which is why the refusal has to name two.png.
  const std::string f1 =
      write("one.png", own_palette_image({colours.begin(), colours.begin() + 200}, 64, 64, rng));
  const std::string f2 =
      write("two.png", own_palette_image({colours.begin() + 200, colours.end()}, 64, 64, rng));
  // The refused build must run first: both builds write x.ani, and the check that no file was left
  // behind means something only before the second one succeeds.
  const testing_support::CommandResult refused =
      zolktool("ani build " + (dir_ / "x.ani").string() + " " + f1 + " " + f2 + " --exact");
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_NE(refused.out.find("two.png"), std::string::npos) << refused.out;
  EXPECT_FALSE(fs::exists(dir_ / "x.ani"));
  const testing_support::CommandResult reduced =
      zolktool("ani build " + (dir_ / "x.ani").string() + " " + f1 + " " + f2);
  EXPECT_EQ(reduced.code, 0) << reduced.out;
  EXPECT_NE(reduced.out.find("median cut"), std::string::npos) << reduced.out;
}

TEST_F(PaletteBuild, SheetImagesWithTheirOwnPalettesShareOneAndKeepTransparency) {
  std::mt19937 rng(9);
  const auto colours = distinct_colours(60, rng);
  media::PalettedImage a = own_palette_image({colours.begin(), colours.begin() + 40}, 20, 12, rng);
  media::PalettedImage b = own_palette_image({colours.begin() + 20, colours.end()}, 16, 16, rng);
  // Image a has at most 40 palette entries, so index 200 stands for none of its colours and can
  // mark transparency. Every third pixel is marked, 80 of 240; b's indices stay below 40, so it
  // has no transparent pixels.
  for (size_t p = 0; p < a.image.pixels.size(); p += 3) a.image.pixels[p] = 200;  // transparent
  const testing_support::CommandResult built =
      zolktool("gra build " + (dir_ / "s.gra").string() + " " + write("a.png", a) + " " + write("b.png", b) +
               " --transparent 200 --palette-out " + (dir_ / "s.pal").string());
  ASSERT_EQ(built.code, 0) << built.out;
  ASSERT_EQ(zolktool("gra unpack " + (dir_ / "s.gra").string() + " " + (dir_ / "out").string() +
                     " --palette " + (dir_ / "s.pal").string() + " --background 0")
                .code,
            0);
  const media::PalettedImage ga = read("out/image_000.png"), gb = read("out/image_001.png");
  size_t wrong = 0;
  for (size_t p = 0; p < a.image.pixels.size(); ++p) {
    // A transparent pixel has no colour to compare, so its index is checked against the 0 given as
    // --background.
    if (a.image.pixels[p] == 200) wrong += ga.image.pixels[p] != 0;  // the background shows through
    else wrong += colour(ga, p) != colour(a, p);
  }
  for (size_t p = 0; p < b.image.pixels.size(); ++p) wrong += colour(gb, p) != colour(b, p);
  EXPECT_EQ(wrong, 0u);
}

// RGB PNGs, as most editors write them, build as indexed ones do: ani build's frames unpack to
// their colours pixel for pixel; pic encode takes one; gra build says how its colours reach the
// palette the sheet is drawn in.
TEST_F(PaletteBuild, RgbPngsBuildAnimationsPicturesAndSheets) {
  std::mt19937 rng(11);
  const auto colours = distinct_colours(120, rng);
  std::vector<std::vector<uint32_t>> frames;
  std::string list;
  for (int k = 0; k < 3; ++k) {
    std::vector<uint32_t> px(64 * 40);
    for (auto& p : px) {
      // Frame 2 reaches at most 60 + 59 = 119, the last of the 120 colours; neighbouring frames
      // share 30.
      const Rgb& c = colours[static_cast<size_t>(30 * k) + rng() % 60];
      p = uint32_t{media::dac_to_8bit(c[0])} << 16 | uint32_t{media::dac_to_8bit(c[1])} << 8 |
          media::dac_to_8bit(c[2]);
    }
    const std::string path = (dir_ / ("f" + std::to_string(k) + ".png")).string();
    ASSERT_TRUE(media::write_rgb_png(path, 64, 40, px));
    frames.push_back(px);
    list += " " + path;
  }
  const testing_support::CommandResult built = zolktool("ani build " + (dir_ / "a.ani").string() + list);
  ASSERT_EQ(built.code, 0) << built.out;
  ASSERT_EQ(zolktool("ani unpack " + (dir_ / "a.ani").string() + " " + (dir_ / "out").string()).code, 0);
  for (size_t k = 0; k < frames.size(); ++k) {
    char name[48];
    std::snprintf(name, sizeof name, "out/frame_%03zu.png", k + 1);
    const media::PalettedImage got = read(name);
    size_t wrong = 0;
    for (size_t p = 0; p < got.image.pixels.size(); ++p) {
      const Rgb c = colour(got, p);
      const uint32_t want = frames[k][p];
      // Both sides went through dac_to_8bit, so equal colours compare exactly. The shift binds
      // tighter than the mask, so want >> 16 & 0xFF is the red byte.
      wrong += media::dac_to_8bit(c[0]) != (want >> 16 & 0xFF) ||
          media::dac_to_8bit(c[1]) != (want >> 8 & 0xFF) || media::dac_to_8bit(c[2]) != (want & 0xFF);
      wrong += got.image.pixels[p] >= 246 && got.image.pixels[p] <= 254;  // never a cycling entry
    }
    EXPECT_EQ(wrong, 0u) << "frame " << k + 1;
  }
  std::vector<uint32_t> picture(320 * 200, 0x00FC8040);
  ASSERT_TRUE(media::write_rgb_png((dir_ / "pic.png").string(), 320, 200, picture));
  const testing_support::CommandResult pic =
      zolktool("pic encode " + (dir_ / "pic.png").string() + " " + (dir_ / "p.pic").string());
  EXPECT_EQ(pic.code, 0) << pic.out;
  // The sheet is built without --palette-out, so the output has to point to that option.
  const testing_support::CommandResult sheet =
      zolktool("gra build " + (dir_ / "s.gra").string() + " " + (dir_ / "f0.png").string());
  EXPECT_EQ(sheet.code, 0) << sheet.out;
  EXPECT_NE(sheet.out.find("--palette-out SHEET.pal"), std::string::npos) << sheet.out;
}

}  // namespace
