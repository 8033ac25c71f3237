#include "pc/mount_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {
constexpr int kMaxLinkHops = 40;  // as the kernel allows
// Names looked at in one lookup, through every link: a path of the host holds at most 2048.
constexpr int kMaxWalkSteps = 4096;
}  // namespace

MountDir::Walk::~Walk() {
  if (fd >= 0) ::close(fd);
}

void MountDir::Walk::reset(int next) {
  if (fd >= 0) ::close(fd);
  fd = next;
}

MountDir::MountDir(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(dir, ec);
  if (ec) return;
  root_fd_ = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  root_ = canonical.string();
}

MountDir::~MountDir() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

int MountDir::open(const Location& at, int flags) const {
  if (root_fd_ < 0) return -1;
  if (at.empty()) return ::openat(root_fd_, ".", flags | O_CLOEXEC);
  int fd = root_fd_;
  for (size_t i = 0; i < at.size(); ++i) {
    const bool last = i + 1 == at.size();
    const int next =
        ::openat(fd, at[i].c_str(), (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd != root_fd_) ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

int MountDir::open_for_reading(const Location& at) const {
  return open(at, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

bool MountDir::is_directory(const Location& at) const {
  const int fd = open(at, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::string> MountDir::list(const Location& dir) const {
  std::vector<std::string> names;
  const int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::optional<MountDir::Location> MountDir::enter(const Location& dir, const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  Walk walk;
  walk.fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (walk.fd < 0) return std::nullopt;
  walk.at = dir;
  if (!step(walk, name, true)) return std::nullopt;
  return std::move(walk.at);
}

// One name in the walk's directory. A directory on the way is opened from the one before, never
// from the root again, so a lookup costs one open per component; `last` names need not be opened.
bool MountDir::step(Walk& walk, const std::string& name, bool last) const {
  if (++walk.steps > kMaxWalkSteps) return false;
  struct stat st {};
  if (::fstatat(walk.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    if (!last) {
      const int next = ::openat(walk.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return false;
      walk.reset(next);
    }
    walk.at.push_back(name);
    return true;
  }
  if (++walk.hops > kMaxLinkHops) return false;
  std::string target(4096, '\0');
  const ssize_t n = ::readlinkat(walk.fd, name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
  target.resize(static_cast<size_t>(n));
  if (target[0] == '/') {
    // An absolute link counts when it names a place below the mount's own path.
    if (target.compare(0, root_.size(), root_) != 0 ||
        (target.size() > root_.size() && target[root_.size()] != '/'))
      return false;
    target.erase(0, root_.size());
    const int root = ::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0);
    if (root < 0) return false;
    walk.reset(root);
    walk.at.clear();
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    std::string part = target.substr(at, end - at);
    at = end + 1;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      if (walk.at.empty() || ++walk.steps > kMaxWalkSteps) return false;  // above the mount, or too long
      // The directories of a walk are never links, so the parent on disk is the one named.
      const int up = ::openat(walk.fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (up < 0) return false;
      walk.reset(up);
      walk.at.pop_back();
      continue;
    }
    if (!step(walk, parts[i], last && i + 1 == parts.size())) return false;
  }
  return true;
}

}  // namespace pc
