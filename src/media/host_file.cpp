/*
 * Reads whole regular files into memory, writes output through a temporary file that is renamed on
 * commit, and opens directories one component at a time. An OutputFile either streams straight to
 * a device or FIFO, or fills a temporary file in the target's directory; an empty temp_name_ marks
 * the first case, and also a file already committed. Writes gather in a buffer that flush empties,
 * and commit must come last, because the destructor discards whatever was not committed. All names
 * are resolved against an open directory descriptor, so the temporary file and its target stay in
 * the same directory.
 */
#include "media/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace media {

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string reason(int err) { return std::strerror(err); }

// 1 MiB: the fill level at which OutputFile::write sends its buffer to the file.
constexpr size_t kBufferBytes = 1 << 20;

// Takes -1 as nothing to close, so cleanup code can call it whatever has been opened so far.
void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

// The type and size are checked on the open descriptor, not on the path, so they describe the very
// file that is read even if the path is changed meanwhile.
std::vector<uint8_t> read_input_file(const std::string& path, uint64_t max_bytes) {
  // O_NONBLOCK so that a FIFO does not wait for a writer before fstat refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw FileError("cannot open " + quoted(path) + ": " + reason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    const int err = errno;
    close_quietly(fd);
    throw FileError("cannot read " + quoted(path) + ": " + reason(err));
  }
  if (!S_ISREG(st.st_mode)) {
    close_quietly(fd);
    throw FileError(quoted(path) +
                    (S_ISDIR(st.st_mode) ? " is a directory, not a file" : " is not a regular file"));
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > max_bytes) {
    close_quietly(fd);
    throw FileError(quoted(path) + " is " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(max_bytes) + " this reads");
  }
  std::vector<uint8_t> bytes(size);
  size_t got = 0;
  // A read may return fewer bytes than asked for, so the loop goes on from got. Bytes added to the
  // file after fstat are not read.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close_quietly(fd);
      throw FileError("cannot read " + quoted(path) + ": " + reason(err));
    }
    if (n == 0) break;  // the file shrank while being read
    got += static_cast<size_t>(n);
  }
  close_quietly(fd);
  // Cuts off the zero bytes left at the end if the file turned out shorter than its stated size.
  bytes.resize(got);
  return bytes;
}

// Tries a /dev/ path first, then a FIFO or device found by name, and last an ordinary file. Both
// stream cases need Existing::Replace; with Refuse, open rejects them as targets that already
// exist.
OutputFile::OutputFile(const std::string& path, Existing existing) : shown_(path), existing_(existing) {
  if (existing == Existing::Replace && open_device(path)) return;
  const size_t slash = path.find_last_of('/');
  // "a/b.wav" splits into "a" and "b.wav", "/b.wav" into "/" and "b.wav", and a bare "b.wav" uses
  // the current directory.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..")
    throw FileError(quoted(path) + " is a directory, not a file");
  // O_PATH: a directory that may be written but not listed still takes the file.
  dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) throw FileError("cannot create " + quoted(path) + ": " + reason(errno));
  own_dir_ = true;
  // A FIFO or device named as it is, not through a link, is written to as it is.
  struct stat st {};
  // A symbolic link does not match here, since its own type is examined; it goes on to open, which
  // refuses it.
  if (existing == Existing::Replace && ::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // O_NOFOLLOW repeats the link rule at the open itself, in case the name has changed since the
    // check. A failed open passes -1 on, and open_stream reports it.
    open_stream(::openat(dir_fd_, name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    return;
  }
  open(existing);
}

// The devices a user names to write to (/dev/stdout, /dev/null, /dev/fd/63 from a shell's process
// substitution) are links by nature, so a path in /dev/ is followed: /dev/stdout, /dev/stderr
// and /dev/fd/N are the streams handed over, whatever they are; any other only to a device or
// FIFO. False when `path` is not one of these (a regular file in /dev/shm is a file like others).
bool OutputFile::open_device(const std::string& path) {
  if (path.compare(0, 5, "/dev/") != 0) return false;
  int handed = -1;
  if (path == "/dev/stdout" || path == "/dev/stderr") {
    handed = path == "/dev/stdout" ? 1 : 2;
  } else if (path.compare(0, 8, "/dev/fd/") == 0 && path.size() > 8 && path.size() < 16 &&
             path.find_first_not_of("0123456789", 8) == std::string::npos) {
    // The length test allows one to seven digits, so the number is at most 9999999 and fits an
    // int.
    handed = std::atoi(path.c_str() + 8);
  }
  if (handed >= 0) {
    // A duplicate is used so that closing this file leaves the process's own stream open. Starting
    // at 3 keeps it off the standard descriptors, even when one of those is closed.
    const int fd = ::fcntl(handed, F_DUPFD_CLOEXEC, 3);
    // A number that is not open is reported as a missing file; open_stream reads errno for its
    // message.
    if (fd < 0 && errno == EBADF) errno = ENOENT;
    // The non-blocking flag belongs to the open file that the duplicate shares with its other
    // holders, so it is left alone here.
    open_stream(fd, false);
    return true;
  }
  struct stat st {};
  // A missing path also returns false, and the constructor then handles it as an ordinary file.
  if (::stat(path.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // Tests the type again on what was really opened, as the path may have come to name something
  // else since stat.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))) {
    ::close(fd);
    fail("open", EINVAL);
  }
  open_stream(fd);
  return true;
}

// Writes go to `fd` as they are, with no temporary file. A FIFO is opened without waiting
// (`opened_nonblocking`), so one that nobody reads is refused instead of hanging; once open,
// writes wait as usual.
void OutputFile::open_stream(int fd, bool opened_nonblocking) {
  // errno must still be the one from the caller's open or fcntl, so nothing may be called in
  // between.
  if (fd < 0) {
    // ENXIO is what a non-blocking, write-only open of a FIFO gives when it has no reader.
    if (errno == ENXIO) throw FileError("cannot write " + quoted(shown_) + ": nothing reads from it");
    fail("open", errno);
  }
  fd_ = fd;
  if (opened_nonblocking) {
    // With the flag left on, a full pipe would make write fail with EAGAIN, which flush treats as
    // an error.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) fail("open", errno);
  }
}

// own_dir_ stays false, so the destructor leaves dir_fd open. The caller must keep it open for the
// life of this object, since commit and the cleanup both use it.
OutputFile::OutputFile(int dir_fd, const std::string& name, const std::string& shown, Existing existing)
    : dir_fd_(dir_fd), name_(name), shown_(shown), existing_(existing) {
  open(existing);
}

// Refuses unsuitable targets first, then creates the temporary file. The target itself is left
// untouched until commit.
void OutputFile::open(Existing existing) {
  struct stat st {};
  if (::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) throw FileError(quoted(shown_) + " is a symbolic link; not writing through it");
    if (S_ISDIR(st.st_mode)) throw FileError(quoted(shown_) + " is a directory, not a file");
    if (!S_ISREG(st.st_mode)) throw FileError(quoted(shown_) + " exists and is not a regular file");
    // An early refusal, before any bytes are written. commit enforces the rule again, because the
    // target may appear in the meantime.
    if (existing == Existing::Refuse) throw FileError(quoted(shown_) + " already exists");
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    // The process id separates processes and the counter separates files within one: "out.wav"
    // might become ".out.wav.1234.0.tmp".
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter++);
    // At most 1 + 200 + 47 = 248 bytes, which keeps a long target name within the usual limit of
    // 255.
    temp_name_ = "." + name_.substr(0, 200) + suffix;
    // O_EXCL makes an existing name fail with EEXIST, so a leftover file is skipped and the next
    // counter value tried.
    fd_ = ::openat(dir_fd_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) {
      // Cleared before fail, which would otherwise try to remove a file that this object did not
      // create.
      temp_name_.clear();
      fail("create", errno);
    }
  }
  temp_name_.clear();
  fail("create", EEXIST);
}

// The temporary file is removed before the directory is closed, since its name is resolved through
// dir_fd_.
OutputFile::~OutputFile() {
  close_quietly(fd_);
  if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  if (own_dir_) close_quietly(dir_fd_);
}

// Drops the temporary file and leaves fd_ at -1, so a later write or commit reports the file as
// closed. err is passed by value because the cleanup calls may change errno.
void OutputFile::fail(const std::string& doing, int err) {
  close_quietly(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
  throw FileError("cannot " + doing + " " + quoted(shown_) + ": " + reason(err));
}

void OutputFile::flush() {
  const uint8_t* p = buffer_.data();
  size_t n = buffer_.size();
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) fail("write", errno);
    // Zero bytes written would repeat forever, so it is treated as a full disk.
    if (w == 0) fail("write", ENOSPC);
    p += w;
    n -= static_cast<size_t>(w);
  }
  buffer_.clear();
}

// With 1,000,000 bytes waiting, another 100,000 would pass 1,048,576, so the old bytes go out
// first and the new ones wait. A single block of 1 MiB or more is flushed at once. size_ also
// counts bytes still in the buffer.
void OutputFile::write(const void* data, size_t n) {
  if (fd_ < 0) throw FileError("cannot write " + quoted(shown_) + ": already closed");
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + n > kBufferBytes) flush();
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBufferBytes) flush();
  size_ += n;
}

void OutputFile::write_at(uint64_t offset, const void* data, size_t n) {
  if (fd_ < 0) throw FileError("cannot write " + quoted(shown_) + ": already closed");
  // The range to overwrite may still be in the buffer. pwrite then leaves the file position alone,
  // so later writes continue at the end, and size_ does not change.
  flush();
  if (::pwrite(fd_, data, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) fail("write", errno);
}

void OutputFile::commit() {
  if (fd_ < 0) throw FileError("cannot write " + quoted(shown_) + ": already closed");
  flush();
  const int fd = fd_;
  // Cleared before the close, so that fail cannot close the same number a second time.
  fd_ = -1;
  if (::close(fd) != 0) fail("write", errno);
  if (temp_name_.empty()) return;  // written to a device as it is
  int r;
  if (existing_ == Existing::Refuse) {
    // Checks and renames in one step, so a target created since open is not overwritten.
    r = ::renameat2(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {  // a file system without RENAME_NOREPLACE: link does not replace either
      r = ::linkat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str(), 0);
      // After the link the file has two names, and dropping the temporary one completes the move.
      if (r == 0) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
    }
  } else {
    r = ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str());
  }
  if (r != 0) {
    if (errno == EEXIST) {
      ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
      temp_name_.clear();
      throw FileError(quoted(shown_) + " already exists");
    }
    fail("write", errno);
  }
  // The name no longer exists, and clearing it tells the destructor that there is nothing to
  // remove.
  temp_name_.clear();
}

// The path goes through this process's own descriptor, so it works within this process while
// dir_fd_ is open.
std::string OutputFile::temp_path() const {
  if (temp_name_.empty()) return {};
  return "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + temp_name_;
}

// If write or commit throws, the destructor of out removes the temporary file.
void write_output_file(const std::string& path, std::span<const uint8_t> bytes, Existing existing) {
  OutputFile out(path, existing);
  out.write(bytes);
  out.commit();
}

int open_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileError("cannot open the directory " + quoted(path) + ": " + reason(errno));
  return fd;
}

int open_dir_beneath(int root_fd, const std::string& relative, const std::string& shown_root) {
  // Works on a duplicate, so the loop can close each directory as it moves on while root_fd stays
  // the caller's. An empty relative path returns this duplicate.
  int fd = ::fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FileError("cannot open " + quoted(shown_root) + ": " + reason(errno));
  std::string shown = shown_root;
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(at, end - at);
    at = end + 1;
    // Skips what doubled, leading or trailing slashes leave: "/a//b/" opens a, then b.
    if (part.empty() || part == ".") continue;
    shown += "/" + part;
    if (part == "..") {
      close_quietly(fd);
      throw FileError(quoted(shown) + " leaves the directory it is in");
    }
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // EEXIST means that another process made the directory first, so it is opened below like any
      // other.
      if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        const int err = errno;
        close_quietly(fd);
        throw FileError("cannot create the directory " + quoted(shown) + ": " + reason(err));
      }
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int err = errno;
      struct stat st {};
      // Looked up to choose the message, because the error from openat does not reliably tell a
      // link from a plain file.
      const bool link = ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      close_quietly(fd);
      if (link) throw FileError(quoted(shown) + " is a symbolic link; not following it");
      if (err == ENOTDIR) throw FileError(quoted(shown) + " is not a directory");
      throw FileError("cannot open the directory " + quoted(shown) + ": " + reason(err));
    }
    // The parent is closed only after the child is open, since the child is found through it.
    close_quietly(fd);
    fd = next;
  }
  return fd;
}

}  // namespace media
