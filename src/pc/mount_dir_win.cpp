// The mount on Windows: each name is opened below its parent's handle with a link at it opened
// as itself, and links and junctions are resolved here, as natively, with the same bounds. A
// file whose real place (the system's final path) is not what its names say, as wine shows a
// Unix link, counts where it really is, and only while that is inside the mount. Descriptors are
// the C run time's, wrapping the directories' handles.
#include <fcntl.h>
#include <io.h>

#include "pc/mount_dir.h"
#include "platform/files_win.h"
#include "platform/utf8.h"

namespace pc {

namespace win = platform::win;

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxWalkSteps = 4096;
constexpr ACCESS_MASK kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// A Win32 path without its "\\?\" or "\??\" prefix ("\\?\UNC\server\share" is "\\server\share").
std::wstring plain(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0 || path.rfind(L"\\??\\UNC\\", 0) == 0)
    return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\??\\", 0) == 0) return path.substr(4);
  return path;
}

std::vector<std::string> split(const std::wstring& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find_first_of(L"\\/", at);
    if (end == std::wstring::npos) end = path.size();
    if (end > at) parts.push_back(platform::utf8_from_wide(path.substr(at, end - at)));
    at = end + 1;
  }
  return parts;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

HANDLE duplicate(HANDLE h) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  return copy;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// Opens `at` below the mount's handle one name at a time; no name may be a link, and each must
// really lie inside the mount.
HANDLE open_location(HANDLE root, const std::wstring& root_path, const MountDir::Location& at,
                     win::Kind last_kind) {
  HANDLE h = duplicate(root);
  for (size_t i = 0; i < at.size() && h != INVALID_HANDLE_VALUE; ++i) {
    const win::Kind kind = i + 1 == at.size() ? last_kind : win::Kind::Directory;
    const ACCESS_MASK access = kind == win::Kind::Directory ? kDirectoryAccess : FILE_READ_DATA;
    HANDLE next = win::open_beneath(h, platform::wide_from_utf8(at[i]), access, kind, false, nullptr);
    CloseHandle(h);
    h = next;
    if (h != INVALID_HANDLE_VALUE &&
        (win::is_link(h) || !win::is_within(plain(win::final_path(h)), root_path))) {
      CloseHandle(h);
      h = INVALID_HANDLE_VALUE;
    }
  }
  return h;
}

}  // namespace

MountDir::Walk::~Walk() {
  if (fd >= 0) ::_close(fd);
}

void MountDir::Walk::reset(int next) {
  if (fd >= 0) ::_close(fd);
  fd = next;
}

MountDir::MountDir(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (ec) return;
  HANDLE h =
      win::open_beneath(nullptr, absolute.wstring(), kDirectoryAccess, win::Kind::Directory, false, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  root_ = platform::utf8_from_wide(plain(win::final_path(h)));
  if (root_.empty()) {
    CloseHandle(h);
    return;
  }
  root_fd_ = win::descriptor_of(h, _O_RDONLY);
}

MountDir::~MountDir() {
  if (root_fd_ >= 0) ::_close(root_fd_);
}

int MountDir::open_for_reading(const Location& at) const {
  if (root_fd_ < 0) return -1;
  HANDLE h = open_location(win::handle_of(root_fd_), platform::wide_from_utf8(root_), at, win::Kind::Any);
  return h == INVALID_HANDLE_VALUE ? -1 : win::descriptor_of(h, _O_RDONLY);
}

bool MountDir::is_directory(const Location& at) const {
  if (root_fd_ < 0) return false;
  Handle h{
      open_location(win::handle_of(root_fd_), platform::wide_from_utf8(root_), at, win::Kind::Directory)};
  return h.ok();
}

std::vector<std::string> MountDir::list(const Location& dir) const {
  std::vector<std::string> names;
  if (root_fd_ < 0) return names;
  Handle h{
      open_location(win::handle_of(root_fd_), platform::wide_from_utf8(root_), dir, win::Kind::Directory)};
  if (!h.ok()) return names;
  for (const std::wstring& name : win::list_names(h.h)) names.push_back(platform::utf8_from_wide(name));
  return names;
}

std::optional<MountDir::Location> MountDir::enter(const Location& dir, const std::string& name) const {
  if (root_fd_ < 0 || name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos)
    return std::nullopt;
  Walk walk;
  HANDLE h =
      open_location(win::handle_of(root_fd_), platform::wide_from_utf8(root_), dir, win::Kind::Directory);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  walk.fd = win::descriptor_of(h, _O_RDONLY);
  if (walk.fd < 0) return std::nullopt;
  walk.at = dir;
  if (!step(walk, name, true)) return std::nullopt;
  return std::move(walk.at);
}

// One name in the walk's directory, as natively: a directory on the way is opened below the one
// before, so a lookup costs one open per name.
bool MountDir::step(Walk& walk, const std::string& name, bool last) const {
  if (++walk.steps > kMaxWalkSteps) return false;
  const std::wstring root = platform::wide_from_utf8(root_);
  HANDLE dir = win::handle_of(walk.fd);
  const std::wstring wide_name = platform::wide_from_utf8(name);
  Handle entry{win::open_beneath(dir, wide_name, 0, win::Kind::Any, false, nullptr)};
  if (!entry.ok()) return false;
  auto restart_at_root = [&] {
    HANDLE copy = duplicate(win::handle_of(root_fd_));
    if (copy == INVALID_HANDLE_VALUE) return false;
    walk.reset(win::descriptor_of(copy, _O_RDONLY));
    walk.at.clear();
    return walk.fd >= 0;
  };
  if (!win::is_link(entry.h)) {
    const std::wstring real = plain(win::final_path(entry.h));
    if (same_path(real, plain(win::final_path(dir)) + L"\\" + wide_name)) {
      if (!last) {
        HANDLE next =
            win::open_beneath(dir, wide_name, kDirectoryAccess, win::Kind::Directory, false, nullptr);
        if (next == INVALID_HANDLE_VALUE) return false;
        walk.reset(win::descriptor_of(next, _O_RDONLY));
        if (walk.fd < 0) return false;
      }
      walk.at.push_back(name);
      return true;
    }
    // Somewhere else than its name says (a link the system followed by itself): where it is.
    if (++walk.hops > kMaxLinkHops || !win::is_within(real, root) || !restart_at_root()) return false;
    const std::vector<std::string> parts = split(real.substr(root.size()));
    for (size_t i = 0; i < parts.size(); ++i)
      if (!step(walk, parts[i], last && i + 1 == parts.size())) return false;
    return true;
  }
  if (++walk.hops > kMaxLinkHops) return false;
  std::wstring target;
  bool relative = false;
  if (!win::link_target(entry.h, &target, &relative)) return false;
  if (!relative) {
    // An absolute link or a junction counts when it names a place below the mount's own path.
    target = plain(target);
    if (!win::is_within(target, root) || !restart_at_root()) return false;
    target.erase(0, root.size());
  }
  std::vector<std::string> parts;
  for (std::string& part : split(target))
    if (part != ".") parts.push_back(std::move(part));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      if (walk.at.empty() || ++walk.steps > kMaxWalkSteps) return false;  // above the mount, or too long
      // The directories of a walk are never links, so the parent on disk is the one named.
      std::wstring here = plain(win::final_path(win::handle_of(walk.fd)));
      here.erase(here.find_last_of(L'\\'));
      HANDLE up = win::open_beneath(nullptr, here, kDirectoryAccess, win::Kind::Directory, false, nullptr);
      if (up == INVALID_HANDLE_VALUE) return false;
      walk.reset(win::descriptor_of(up, _O_RDONLY));
      if (walk.fd < 0) return false;
      walk.at.pop_back();
      continue;
    }
    if (!step(walk, parts[i], last && i + 1 == parts.size())) return false;
  }
  return true;
}

}  // namespace pc
