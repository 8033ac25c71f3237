/*
 * Collects written bytes in a 1 MiB buffer and sends them to a temporary file, which commit()
 * syncs and renames to the target. An open descriptor marks the file as uncommitted, and the
 * destructor then deletes it. Errors are thrown under the target's path.
 */
#include "media/stream_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace media {

namespace {
constexpr size_t kBufferBytes = 1 << 20;
}

std::string temp_path_beside(const std::string& path) {
  return path + ".part-" + std::to_string(::getpid());
}

StreamFile::StreamFile(std::string path) : path_(std::move(path)), temp_path_(temp_path_beside(path_)) {
  fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) fail("cannot create", errno);
  buffer_.reserve(kBufferBytes);
}

StreamFile::~StreamFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_path_.c_str());
  }
}

void StreamFile::fail(const char* doing, int err) {
  throw StreamFileError(std::string(doing) + " '" + path_ + "': " + std::strerror(err));
}

void StreamFile::flush() {
  const uint8_t* p = buffer_.data();
  size_t left = buffer_.size();
  // A write may take only part of the bytes, so the loop goes on from there; a result of 0 is
  // reported as a full disk.
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

void StreamFile::write(const void* data, size_t n) {
  if (buffer_.size() + n > kBufferBytes) flush();
  if (n >= kBufferBytes) {
    buffer_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    flush();
  } else {
    buffer_.insert(buffer_.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  }
  size_ += n;
}

void StreamFile::write_at(uint64_t offset, const void* data, size_t n) {
  // The bytes to patch may still be in the buffer. pwrite leaves the file position alone, so later
  // writes still append.
  flush();
  if (::pwrite(fd_, data, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) fail("cannot write", errno);
}

void StreamFile::commit() {
  flush();
  if (::fsync(fd_) != 0 && errno != EINVAL) fail("cannot write", errno);
  const int fd = fd_;
  // Cleared before close so the destructor cannot close it again; from here on, failures must
  // delete the temporary file themselves.
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp_path_.c_str());
    fail("cannot write", err);
  }
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path_.c_str());
    fail("cannot write", err);
  }
}

}  // namespace media
