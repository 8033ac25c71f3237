#include "media/host_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(HostFile, AnOutputAppearsOnlyWhenCommittedAndReplacesTheOldOne) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "out.bin";
  std::ofstream(target) << "old";
  {
    media::OutputFile out(target.string());
    out.write("new", 3);
    EXPECT_EQ(contents(target), "old");  // the bytes go to a file beside it until commit
    out.commit();
  }
  EXPECT_EQ(contents(target), "new");
  {
    media::OutputFile out(target.string());
    out.write("lost", 4);
  }  // never committed: the target keeps its contents and the temporary file goes
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(HostFile, RefusesLinksExistingFilesWhenAskedAndNonFileInputs) {
  testing_support::TempDir dir;
  const fs::path precious = dir.path() / "precious", link = dir.path() / "link";
  std::ofstream(precious) << "keep";
  fs::create_symlink(precious, link);
  const uint8_t byte = 1;
  EXPECT_THROW(media::write_output_file(link.string(), {&byte, 1}), media::FileError);
  EXPECT_THROW(media::write_output_file(precious.string(), {&byte, 1}, media::Existing::Refuse),
               media::FileError);
  EXPECT_THROW(media::write_output_file(dir.path().string(), {&byte, 1}), media::FileError);
  EXPECT_EQ(contents(precious), "keep");
  EXPECT_EQ(entries(dir.path()), 2u);

  EXPECT_THROW(media::read_input_file(dir.path().string()), media::FileError);
  EXPECT_THROW(media::read_input_file("/dev/zero"), media::FileError);
  EXPECT_THROW(media::read_input_file(precious.string(), 3), media::FileError);
  const auto bytes = media::read_input_file(link.string(), 4);  // a link the user names is followed
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
}

// A link at the target is refused whatever it leads to; nothing reaches a FIFO or device
// through one. Devices named in /dev/ and a FIFO named as it is are written to.
TEST(HostFile, NothingIsWrittenThroughALinkToAFifoOrDevice) {
  testing_support::TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const uint8_t byte = 1;
  for (const fs::path& target : {fifo, fs::path("/dev/null"), fs::path("/dev/stdout")}) {
    const fs::path link = dir.path() / "link";
    fs::remove(link);
    fs::create_symlink(target, link);
    EXPECT_THROW(media::write_output_file(link.string(), {&byte, 1}), media::FileError) << target;
  }
  char got = 0;
  EXPECT_LE(::read(reader, &got, 1), 0);  // the FIFO got nothing
  EXPECT_NO_THROW(media::write_output_file("/dev/null", {&byte, 1}));
  EXPECT_NO_THROW(media::write_output_file(fifo.string(), {&byte, 1}));
  EXPECT_EQ(::read(reader, &got, 1), 1);
  ::close(reader);
  // Nobody reads the FIFO now: refused at once instead of waiting for a reader.
  EXPECT_THROW(media::write_output_file(fifo.string(), {&byte, 1}), media::FileError);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string handed = "/dev/fd/" + std::to_string(pipe_fds[1]);
  EXPECT_NO_THROW(media::write_output_file(handed, {&byte, 1}));
  EXPECT_EQ(::read(pipe_fds[0], &got, 1), 1);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(HostFile, DirectoriesBeneathARootAreNotReachedThroughLinks) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "root");
  fs::create_directories(dir.path() / "outside");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "root" / "linked");
  const int root = ::open((dir.path() / "root").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  const int made = media::open_dir_beneath(root, "a/b", "root");
  EXPECT_GE(made, 0);
  ::close(made);
  EXPECT_TRUE(fs::is_directory(dir.path() / "root" / "a" / "b"));
  EXPECT_THROW(media::open_dir_beneath(root, "linked/c", "root"), media::FileError);
  EXPECT_THROW(media::open_dir_beneath(root, "../outside", "root"), media::FileError);
  ::close(root);
  EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

}  // namespace
