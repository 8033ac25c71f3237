// The host directory the DOS layer mounts, reached only through a descriptor of it: every
// path below it is opened one component at a time with O_NOFOLLOW, and symbolic links are
// resolved here, component by component, so that a link counts only while it stays inside.
// What is checked is what is opened: swapping a directory for a link while a run goes on
// makes the open fail instead of leaving the mount.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pc {

class MountDir {
 public:
  // Host names below the mount, none of them a link: {"introgra", "v2intro1.ani"}.
  using Location = std::vector<std::string>;

  explicit MountDir(const std::filesystem::path& dir);  // not valid() unless dir is a directory
  ~MountDir();
  MountDir(const MountDir&) = delete;
  MountDir& operator=(const MountDir&) = delete;

  bool valid() const { return root_fd_ >= 0; }
  // The names in the directory at `dir` ("." and ".." left out); empty when it cannot be read.
  std::vector<std::string> list(const Location& dir) const;
  // `name` in `dir`, a link followed as long as it stays inside the mount; nullopt when it is
  // missing, leads outside, loops, or takes more than 40 links or 4096 names in all.
  std::optional<Location> enter(const Location& dir, const std::string& name) const;
  bool is_directory(const Location& at) const;
  // A descriptor of `at` opened with `flags` (O_NOFOLLOW and O_CLOEXEC added), or -1.
  int open(const Location& at, int flags) const;
  // A descriptor of `at` for reading that never waits (a FIFO is not waited on), or -1.
  int open_for_reading(const Location& at) const;

 private:
  // A lookup under way: the directory reached, held open, and what it has cost so far.
  struct Walk {
    int fd = -1;
    Location at;
    int hops = 0;
    int steps = 0;
    Walk() = default;
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk();
    void reset(int next);
  };
  bool step(Walk& walk, const std::string& name, bool last) const;

  int root_fd_ = -1;  // on Windows a descriptor wrapping the directory's handle
  std::string root_;  // the canonical host path, for links that name it absolutely
};

}  // namespace pc
