// A file written as a recording goes: bytes stream into a temporary file beside the target,
// headers may be patched in place, and only commit() renames it into place, so a failed or
// interrupted recording never leaves a partial file under the target's name.
// Failures throw StreamFileError with a message naming the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

struct StreamFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class StreamFile {
 public:
  // Creates the temporary file at once, so an output that cannot be made is known before any
  // work is done.
  explicit StreamFile(std::string path);
  ~StreamFile();  // without commit(), the temporary file is removed
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  void write(const void* data, size_t n);
  // Overwrites bytes already written (a header's sizes), at `offset` from the start.
  void write_at(uint64_t offset, const void* data, size_t n);
  uint64_t size_bytes() const { return size_; }
  // Flushes, closes and renames the file into place.
  void commit();

  const std::string& path() const { return path_; }
  // Where the bytes go until commit(); for writers that open the file by name themselves.
  const std::string& temp_path() const { return temp_path_; }

 private:
  void flush();
  [[noreturn]] void fail(const char* doing, int err);

  std::string path_, temp_path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> buffer_;
};

// The temporary name a target is written under: beside it, so the rename stays on one file system.
std::string temp_path_beside(const std::string& path);

}  // namespace media
