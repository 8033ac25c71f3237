// Links below the mount: followed while they stay inside, at a cost of one open per name.
#include "pc/mount_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

std::string deep(const std::string& part, int times) {
  std::string path;
  for (int i = 0; i < times; ++i) path += (i ? "/" : "") + part;
  return path;
}

// The directory `relative` below `base`, made one name at a time (its whole path may be longer
// than the host takes in one call); returns a descriptor of it.
int make_dirs(const fs::path& base, const std::string& relative) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (size_t at = 0; at < relative.size();) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(at, end - at);
    at = end + 1;
    ::mkdirat(fd, name.c_str(), 0700);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  return fd;
}

void link_in(int dir_fd, const std::string& target, const char* name) {
  EXPECT_EQ(::symlinkat(target.c_str(), dir_fd, name), 0) << name;
}

// A directory 1500 deep, reached by a relative link and by a chain of three links (relative
// and absolute); chains of links that go up and down again, within and past what a lookup may
// look at (4096 names).
class MountDirLinks : public ::testing::Test {
 protected:
  MountDirLinks() {
    const fs::path game = dir_.path() / "game";
    fs::create_directories(game);
    const int top = ::open(game.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string gra = "x/" + deep("d", 1500) + "/gra";
    const int gra_fd = make_dirs(game, gra);
    ::close(::openat(gra_fd, "a.ani", O_WRONLY | O_CREAT, 0600));
    ::close(gra_fd);
    link_in(top, gra, "gra");
    const std::string y = "y/" + deep("d", 600);
    const int y_fd = make_dirs(game, y);
    link_in(y_fd, fs::canonical(game).string() + "/" + gra, "l3");
    link_in(y_fd, deep("..", 601) + "/" + y + "/l3", "l2");
    ::close(y_fd);
    link_in(top, y + "/l2", "chain");
    // Each of these links costs 1600 names (800 times "x/..").
    for (int i = 0; i < 3; ++i)
      link_in(top, deep("x/..", 800) + "/" + (i < 2 ? "up" + std::to_string(i + 1) : "gra"),
              ("up" + std::to_string(i)).c_str());
    ::close(top);
    mount_ = std::make_unique<pc::MountDir>(game);
  }
  testing_support::TempDir dir_;
  std::unique_ptr<pc::MountDir> mount_;
};

TEST_F(MountDirLinks, DeepAndChainedLinksLeadToTheSamePlace) {
  const auto direct = mount_->enter({}, "gra");
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->size(), 1502u);
  EXPECT_TRUE(mount_->is_directory(*direct));
  const auto chained = mount_->enter({}, "chain");
  ASSERT_TRUE(chained);
  EXPECT_EQ(*chained, *direct);
  const auto file = mount_->enter(*chained, "a.ani");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->back(), "a.ani");
}

TEST_F(MountDirLinks, AWalkOfMoreNamesThanALookupMayIsMissing) {
  EXPECT_TRUE(mount_->enter({}, "up2"));   // 1600 names and the 1500-deep link
  EXPECT_FALSE(mount_->enter({}, "up1"));  // 3200 and that: more than 4096 in all
}

}  // namespace
