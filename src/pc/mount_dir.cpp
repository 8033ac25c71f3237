#include "pc/mount_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {
constexpr int kMaxLinkHops = 40;  // as the kernel allows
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
  int hops = 0;
  return enter(dir, name, hops);
}

std::optional<MountDir::Location> MountDir::enter(Location dir, const std::string& name, int& hops) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISLNK(st.st_mode)) {
    ::close(fd);
    dir.push_back(name);
    return dir;
  }
  std::string target(4096, '\0');
  const ssize_t n = ::readlinkat(fd, name.c_str(), target.data(), target.size());
  ::close(fd);
  if (n <= 0 || static_cast<size_t>(n) >= target.size() || ++hops > kMaxLinkHops) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  if (target[0] == '/') {
    // An absolute link counts when it names a place below the mount's own path.
    if (target.compare(0, root_.size(), root_) != 0 ||
        (target.size() > root_.size() && target[root_.size()] != '/'))
      return std::nullopt;
    target.erase(0, root_.size());
    dir.clear();
  }
  size_t at = 0;
  while (at <= target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (dir.empty()) return std::nullopt;  // above the mount
      dir.pop_back();
      continue;
    }
    auto next = enter(std::move(dir), part, hops);
    if (!next) return std::nullopt;
    dir = std::move(*next);
  }
  return dir;
}

}  // namespace pc
