// Host files on Windows, with the same rules as natively: inputs only regular files of a sane
// size; outputs into a new temporary file beside the target, flushed, then renamed into place
// below the same directory handle; never through a link or junction (nor, under wine, a Unix
// link), except that a device named as such (NUL, CON) is written to as it is.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "media/host_file.h"
#include "platform/files_win.h"
#include "platform/utf8.h"

namespace media {

namespace win = platform::win;

namespace {

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

// 1 MiB: the fill level at which OutputFile::write sends its buffer to the file.
constexpr size_t kBufferBytes = 1 << 20;

// If the absolute path cannot be formed, the path is used as given, and the open that follows
// reports any problem.
std::wstring absolute_wide(const std::string& utf8) {
  std::error_code ec;
  const auto p = std::filesystem::absolute(platform::path_from_utf8(utf8), ec);
  return ec ? platform::wide_from_utf8(utf8) : p.wstring();
}

// Compares the whole name without regard to case: "nul" matches, "nul.txt" does not. The caller
// passes the last path component, so a directory in front makes no difference.
bool is_device_name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "NUL" || name == "CON" || name == "CONOUT$";
}

}  // namespace

std::vector<uint8_t> read_input_file(const std::string& path, uint64_t max_bytes) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too, so that it can be named as one
  // below instead of failing with a general error.
  HANDLE h = CreateFileW(absolute_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw FileError("cannot open " + in_quotes(path) + ": " + win::message_of(GetLastError()));
  // Closes the handle on every way out from here, including the throws.
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  if (win::is_directory(h)) throw FileError(in_quotes(path) + " is a directory, not a file");
  LARGE_INTEGER size{};
  // Consoles, pipes and other devices are not of the disk type and are turned away before their
  // size matters.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size))
    throw FileError(in_quotes(path) + " is not a regular file");
  const auto bytes_total = static_cast<uint64_t>(size.QuadPart);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (bytes_total > max_bytes)
    throw FileError(in_quotes(path) + " is " + std::to_string(bytes_total) + " bytes, more than the " +
                    std::to_string(max_bytes) + " this reads");
  std::vector<uint8_t> bytes(bytes_total);
  size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    // ReadFile takes a 32-bit count, so a request is held to 1 GiB: a 3 GiB file needs at least
    // three reads.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1 << 30));
    if (!ReadFile(h, bytes.data() + got, want, &n, nullptr))
      throw FileError("cannot read " + in_quotes(path) + ": " + win::message_of(GetLastError()));
    if (n == 0) break;  // the file shrank while being read
    got += n;
  }
  // Cuts off the zero bytes left at the end if the file ended early.
  bytes.resize(got);
  return bytes;
}

// Splits the path, then opens either a device, which gets the bytes directly, or the target's
// directory, in which open creates the temporary file.
OutputFile::OutputFile(const std::string& path, Existing existing) : shown_(path), existing_(existing) {
  const size_t slash = path.find_last_of("/\\");
  // The separator stays on the directory: "C:\a.wav" gives "C:\", the root, whereas "C:" alone
  // would mean the current directory of that drive.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..")
    throw FileError(in_quotes(path) + " is a directory, not a file");
  // With Existing::Refuse a device name is not given this treatment and goes on to open like any
  // other name.
  if (existing == Existing::Replace && is_device_name(name_)) {
    // Opens name_ without its directory, so "out\nul" reaches the device as well. temp_name_ stays
    // empty, which later tells commit that there is nothing to rename.
    HANDLE h = CreateFileW(platform::wide_from_utf8(name_).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw FileError("cannot open " + in_quotes(path) + ": " + win::message_of(GetLastError()));
    fd_ = win::descriptor_of(h, _O_WRONLY);
    if (fd_ < 0) fail("open", errno);
    return;
  }
  DWORD error = 0;
  HANDLE h =
      win::open_beneath(nullptr, absolute_wide(dir), FILE_ADD_FILE | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                        win::Kind::Directory, false, &error);
  if (h == INVALID_HANDLE_VALUE)
    throw FileError("cannot create " + in_quotes(path) + ": " + win::message_of(error));
  // The directory is kept as a C runtime descriptor because the class stores an int; handle_of
  // turns it back into a handle wherever one is needed.
  dir_fd_ = win::descriptor_of(h, _O_RDONLY);
  if (dir_fd_ < 0) throw FileError("cannot create " + in_quotes(path));
  own_dir_ = true;
  open(existing);
}

// own_dir_ stays false, so the directory remains the caller's to close, and it must stay open as
// long as this object lives.
OutputFile::OutputFile(int dir_fd, const std::string& name, const std::string& shown, Existing existing)
    : dir_fd_(dir_fd), name_(name), shown_(shown), existing_(existing) {
  open(existing);
}

// Looks at the target first and refuses a link, a directory or, with Refuse, anything that exists.
// Then it creates the temporary file that receives the bytes; the target is left as it is until
// commit.
void OutputFile::open(Existing existing) {
  HANDLE dir = win::handle_of(dir_fd_);
  const std::wstring name = platform::wide_from_utf8(name_);
  // Opened with no access rights, just to examine what is there. A failed open counts as no
  // target.
  HANDLE there = win::open_beneath(dir, name, 0, win::Kind::Any, false, nullptr);
  if (there != INVALID_HANDLE_VALUE) {
    // Both answers are taken before the handle is closed, as both need it; the throws come
    // afterwards so that the handle is not left open.
    const bool link = win::reached_through_link(dir, name, there);
    const bool directory = win::is_directory(there);
    CloseHandle(there);
    if (link) throw FileError(in_quotes(shown_) + " is a link; not writing through it");
    if (directory) throw FileError(in_quotes(shown_) + " is a directory, not a file");
    if (existing == Existing::Refuse) throw FileError(in_quotes(shown_) + " already exists");
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu.%u.tmp", GetCurrentProcessId(), counter++);
    // "out.wav" might become ".out.wav.1234.0.tmp", where the process id separates processes and
    // the counter separates files within one. The cut at 200 bytes leaves room for the suffix when
    // the target's name is long.
    temp_name_ = "." + name_.substr(0, 200) + suffix;
    DWORD error = 0;
    HANDLE h = win::open_beneath(dir, platform::wide_from_utf8(temp_name_), GENERIC_WRITE, win::Kind::File,
                                 true, &error);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = win::descriptor_of(h, _O_WRONLY);
      if (fd_ >= 0) return;
      // Set to a code that the test below does not take for a name in use, so the loop ends with
      // an error instead of trying again.
      error = ERROR_TOO_MANY_OPEN_FILES;
    }
    // A name already in use leads to the next counter value, up to 100 tries; any other error ends
    // the attempt.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      temp_name_.clear();
      throw FileError("cannot create " + in_quotes(shown_) + ": " + win::message_of(error));
    }
  }
  temp_name_.clear();
  throw FileError("cannot create " + in_quotes(shown_) + ": no free temporary name");
}

// The order counts: the file is closed before it is removed, since Windows can refuse to delete an
// open file, and the directory goes last because the removal is done through it.
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::_close(fd_);
  if (!temp_name_.empty()) win::remove_beneath(win::handle_of(dir_fd_), platform::wide_from_utf8(temp_name_));
  if (own_dir_ && dir_fd_ >= 0) ::_close(dir_fd_);
}

// err is an errno value for strerror, not a Windows error code; failures that carry a Windows code
// build their message with message_of instead. Afterwards fd_ is -1, so a later write or commit
// reports the file as closed.
void OutputFile::fail(const std::string& doing, int err) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) win::remove_beneath(win::handle_of(dir_fd_), platform::wide_from_utf8(temp_name_));
  temp_name_.clear();
  throw FileError("cannot " + doing + " " + in_quotes(shown_) + ": " + std::strerror(err));
}

void OutputFile::flush() {
  const uint8_t* p = buffer_.data();
  size_t n = buffer_.size();
  while (n > 0) {
    // _write takes an unsigned count but returns an int, so a piece is held to 1 GiB to keep the
    // result positive.
    const int w = ::_write(fd_, p, static_cast<unsigned>(std::min<size_t>(n, 1 << 30)));
    if (w < 0) fail("write", errno);
    // Zero bytes written would repeat forever, so it is treated as a full disk.
    if (w == 0) fail("write", ENOSPC);
    p += w;
    n -= static_cast<size_t>(w);
  }
  buffer_.clear();
}

// Flushes first when the new bytes would take the buffer past 1 MiB, and again if they fill it on
// their own. size_ therefore runs ahead of what has reached the file.
void OutputFile::write(const void* data, size_t n) {
  if (fd_ < 0) throw FileError("cannot write " + in_quotes(shown_) + ": already closed");
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + n > kBufferBytes) flush();
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBufferBytes) flush();
  size_ += n;
}

// Seeks to the offset, writes, and seeks back. After 1000 bytes, changing 4 bytes at offset 40
// moves the position to 44 and then back to 1000, where the next flush must continue. size_ does
// not change.
void OutputFile::write_at(uint64_t offset, const void* data, size_t n) {
  if (fd_ < 0) throw FileError("cannot write " + in_quotes(shown_) + ": already closed");
  // Must come before the end is measured, as the buffered bytes belong in front of it.
  flush();
  const __int64 end = ::_lseeki64(fd_, 0, SEEK_END);
  if (end < 0 || ::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0 ||
      ::_write(fd_, data, static_cast<unsigned>(n)) != static_cast<int>(n) ||
      ::_lseeki64(fd_, end, SEEK_SET) < 0)
    fail("write", errno);
}

// Empties the buffer, has Windows write the data out, closes the file and only then renames it, so
// the target's name is given to complete contents. If a step fails, the temporary file is removed.
void OutputFile::commit() {
  if (fd_ < 0) throw FileError("cannot write " + in_quotes(shown_) + ": already closed");
  flush();
  const int fd = fd_;
  // Cleared before the close, so that fail cannot close the same descriptor a second time.
  fd_ = -1;
  // Has to happen while the descriptor is open. For a device the result is ignored, because an
  // empty temp_name_ makes the expression true.
  const bool flushed = FlushFileBuffers(win::handle_of(fd)) || temp_name_.empty();
  // The close stands first in the test, so it runs even when flushing has failed.
  if (::_close(fd) != 0 || !flushed) fail("write", EIO);
  if (temp_name_.empty()) return;  // written to a device as it is
  DWORD error = 0;
  // Replacing is allowed only for Existing::Replace. With Refuse, a target that appeared since
  // open makes the rename fail, which is reported below as already existing.
  if (!win::rename_beneath(win::handle_of(dir_fd_), platform::wide_from_utf8(temp_name_),
                           platform::wide_from_utf8(name_), existing_ == Existing::Replace, &error)) {
    win::remove_beneath(win::handle_of(dir_fd_), platform::wide_from_utf8(temp_name_));
    // Cleared once the file has been removed, so the destructor does not try again.
    temp_name_.clear();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
      throw FileError(in_quotes(shown_) + " already exists");
    throw FileError("cannot write " + in_quotes(shown_) + ": " + win::message_of(error));
  }
  temp_name_.clear();
}

std::string OutputFile::temp_path() const {
  if (temp_name_.empty()) return {};
  std::wstring dir = win::final_path(win::handle_of(dir_fd_));
  // Drops the four-character prefix of the extended path form: "\\?\C:\out" becomes "C:\out".
  if (dir.rfind(L"\\\\?\\", 0) == 0) dir.erase(0, 4);
  return platform::utf8_from_wide(dir) + "\\" + temp_name_;
}

// If write or commit throws, the destructor of out removes the temporary file.
void write_output_file(const std::string& path, std::span<const uint8_t> bytes, Existing existing) {
  OutputFile out(path, existing);
  out.write(bytes);
  out.commit();
}

int open_directory(const std::string& path) {
  DWORD error = 0;
  HANDLE h = win::open_beneath(nullptr, absolute_wide(path),
                               FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                               win::Kind::Directory, false, &error);
  if (h == INVALID_HANDLE_VALUE)
    throw FileError("cannot open the directory " + in_quotes(path) + ": " + win::message_of(error));
  const int fd = win::descriptor_of(h, _O_RDONLY);
  if (fd < 0) throw FileError("cannot open the directory " + in_quotes(path));
  return fd;
}

// Walks down one component at a time, holding one directory handle that moves from parent to
// child. An empty relative path gives a new descriptor for the root itself.
int open_dir_beneath(int root_fd, const std::string& relative, const std::string& shown_root) {
  HANDLE h = INVALID_HANDLE_VALUE;
  // Duplicated so that the loop can close each handle it leaves while root_fd stays open for the
  // caller.
  if (!DuplicateHandle(GetCurrentProcess(), win::handle_of(root_fd), GetCurrentProcess(), &h, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    throw FileError("cannot open " + in_quotes(shown_root) + ": " + win::message_of(GetLastError()));
  std::string shown = shown_root;
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find_first_of("/\\", at);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(at, end - at);
    at = end + 1;
    // Skips what doubled, leading or trailing separators leave: "a\\b/" opens a, then b.
    if (part.empty() || part == ".") continue;
    shown += "/" + part;
    // A colon would let a component name a drive, as in "C:", or a stream of a file, so it is
    // refused along with "..".
    if (part == ".." || part.find(':') != std::string::npos) {
      CloseHandle(h);
      throw FileError(in_quotes(shown) + " leaves the directory it is in");
    }
    const std::wstring name = platform::wide_from_utf8(part);
    DWORD error = 0;
    HANDLE next = win::open_beneath(
        h, name, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
        win::Kind::Directory, true, &error);
    if (next == INVALID_HANDLE_VALUE) {
      // Looks at the name again just to choose the message. A link is tested first, then anything
      // else that exists; otherwise the first error is reported, which this second open does not
      // overwrite.
      HANDLE there = win::open_beneath(h, name, 0, win::Kind::Any, false, nullptr);
      const bool exists = there != INVALID_HANDLE_VALUE;
      const bool link = exists && win::reached_through_link(h, name, there);
      if (exists) CloseHandle(there);
      CloseHandle(h);
      if (link) throw FileError(in_quotes(shown) + " is a link; not following it");
      if (exists) throw FileError(in_quotes(shown) + " is not a directory");
      throw FileError("cannot create the directory " + in_quotes(shown) + ": " + win::message_of(error));
    }
    // A successful open is tested as well, and before the parent is closed, because the test needs
    // both handles.
    const bool link = win::reached_through_link(h, name, next);
    CloseHandle(h);
    h = next;
    if (link) {
      // h is now the child, and the parent was closed above, so this releases the last handle
      // held.
      CloseHandle(h);
      throw FileError(in_quotes(shown) + " is a link; not following it");
    }
  }
  return win::descriptor_of(h, _O_RDONLY);
}

}  // namespace media
