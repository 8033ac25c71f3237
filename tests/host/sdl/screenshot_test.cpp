/*
 * Exercises the naming and writing of screenshots against real folders on disk. Each test works in
 * a temporary folder of its own, puts marker files there to stand for names already taken, then
 * asks for the next path or saves a small picture and looks at the name that came back. The
 * markers' content is read again afterwards to show that no existing file was overwritten.
 */
#include "host/sdl/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace host::sdl {
namespace {

class ScreenshotTest : public ::testing::Test {
 protected:
  ScreenshotTest() {
    dir_ = std::filesystem::temp_directory_path() /
        ("zolk_shots_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed and test name give the same path again, so files left by an interrupted run
    // would shift the expected numbers.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScreenshotTest() override { std::filesystem::remove_all(dir_); }
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  std::filesystem::path dir_;
};

TEST_F(ScreenshotTest, NamesCountOnFromTheHighestNumberThere) {
  EXPECT_EQ(next_screenshot_path(dir_).filename(), "zolk0001.png");
  touch("zolk0003.png");
  touch("zolk0010.txt");   // not a screenshot
  touch("zolk12.png");     // not one of our names
  touch("Zolk0050.png");   // nor this
  touch("zolk00077.png");  // nor this
  // Only zolk0001-style names count: the highest is 3, so 4 follows.
  EXPECT_EQ(next_screenshot_path(dir_).filename(), "zolk0004.png");
  touch("zolk0009.png");
  // The gap from 4 to 8 is not filled; counting goes on after 9.
  EXPECT_EQ(next_screenshot_path(dir_).filename(), "zolk0010.png");
}

TEST_F(ScreenshotTest, ThePictureIsWrittenAsAPngOfItsOwnSize) {
  Image image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x000000, 0xFFFFFF};
  std::string error;
  auto first = save_screenshot(image, dir_, &error);
  ASSERT_TRUE(first) << error;
  auto second = save_screenshot(image, dir_, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(first->filename(), "zolk0001.png");
  EXPECT_EQ(second->filename(), "zolk0002.png");

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, first->c_str()));
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6)),
            (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  // Three bytes a pixel and three pixels a row put the second row's first pixel, 0x123456, at byte
  // 9.
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + 9, rgb.begin() + 12)),
            (std::vector<uint8_t>{0x12, 0x34, 0x56}));
}

Image one_pixel() {
  Image image;
  image.width = 1;
  image.height = 1;
  image.pixels = {0};
  return image;
}

std::string content(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScreenshotTest, AMissingFolderIsCreatedAndOneThatCannotBeIsReported) {
  std::string error;
  auto shot = save_screenshot(one_pixel(), dir_ / "Pictures" / "zolk", &error);
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(*shot, dir_ / "Pictures" / "zolk" / "zolk0001.png");
  // A plain file where a parent folder is needed makes creation fail whatever the user's
  // permissions.
  touch("file");
  EXPECT_FALSE(save_screenshot(one_pixel(), dir_ / "file" / "zolk", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// Whatever the listing says, a name that is taken is passed over and its file left alone.
TEST_F(ScreenshotTest, NoScreenshotReplacesAFile) {
  touch("zolk9999.png");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string error;
    auto shot = save_screenshot(one_pixel(), dir_, &error);
    ASSERT_TRUE(shot) << error;
    names.push_back(shot->filename().string());
  }
  // Past 9999 the number grows to five digits, and such names are counted too, as the next check
  // shows.
  EXPECT_EQ(names, (std::vector<std::string>{"zolk10000.png", "zolk10001.png", "zolk10002.png"}));
  EXPECT_EQ(next_screenshot_path(dir_).filename(), "zolk10003.png");

  // As in a folder that cannot be listed: every try starts at the first number.
  touch("zolk0001.png");
  touch("zolk0002.png");
  std::string error;
  for (const char* expected : {"zolk0003.png", "zolk0004.png"}) {
    // The last argument is the number to start trying at: 1 and 2 are taken, so 3 is used, and the
    // second round passes over that as well.
    auto shot = save_screenshot(one_pixel(), dir_, &error, 1);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->filename(), expected);
  }
  EXPECT_EQ(content(dir_ / "zolk0001.png"), "x");
  EXPECT_EQ(content(dir_ / "zolk0002.png"), "x");
  EXPECT_EQ(content(dir_ / "zolk9999.png"), "x");
}

// Writable but not listable: only as a user the permissions hold for.
TEST_F(ScreenshotTest, AnUnlistableFolderStillGetsFreshNames) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists any folder";
  touch("zolk0001.png");
  // Write and execute let files be created and opened by name, while reading the list of names is
  // refused.
  std::filesystem::permissions(dir_,
                               std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  std::string error;
  auto first = save_screenshot(one_pixel(), dir_, &error);
  auto second = save_screenshot(one_pixel(), dir_, &error);
  // Restored before any assertion can leave the test, since the fixture must list the folder to
  // remove it.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  ASSERT_TRUE(first && second) << error;
  EXPECT_EQ(first->filename(), "zolk0002.png");
  EXPECT_EQ(second->filename(), "zolk0003.png");
  EXPECT_EQ(content(dir_ / "zolk0001.png"), "x");
}

}  // namespace
}  // namespace host::sdl
