// Files on the host, read and written safely. Every tool and front-end reads its inputs and
// writes its outputs through these:
// - read_input_file: only a regular file (no directory, FIFO or device) of at most a given size;
// - OutputFile / write_output_file: the bytes go to a temporary file beside the target, are
//   flushed and checked, and only then renamed into place, so that a failed write (full disk,
//   /dev/full, an unwritable directory) leaves nothing behind and never a partial file. A target
//   that is a symbolic link is refused, whatever it points to, unless it is a device the user
//   names in /dev/ (/dev/stdout, /dev/null): nothing is written through a planted link. A FIFO or
//   device named as it is gets the bytes as they come; a FIFO nobody reads is refused.
// Failures throw FileError with a message naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Above this an input is refused unless the caller allows more.
inline constexpr uint64_t kDefaultMaxInputBytes = 64ull << 20;

// The whole of `path`, which must be a regular file of at most max_bytes.
std::vector<uint8_t> read_input_file(const std::string& path, uint64_t max_bytes = kDefaultMaxInputBytes);

// What to do when the target exists.
enum class Existing { Replace, Refuse };

class OutputFile {
 public:
  // A new file at `path` (its directory must exist).
  explicit OutputFile(const std::string& path, Existing existing = Existing::Replace);
  // A new file `name` (one component) in the open directory `dir_fd`, which stays the caller's;
  // `shown` is how messages name it.
  OutputFile(int dir_fd, const std::string& name, const std::string& shown,
             Existing existing = Existing::Replace);
  ~OutputFile();  // without commit(), the temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes are buffered; a recording can stream through one OutputFile.
  void write(const void* data, size_t n);
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  // Overwrites bytes already written (a header's sizes), at `offset` from the start.
  void write_at(uint64_t offset, const void* data, size_t n);
  uint64_t size_bytes() const { return size_; }
  // Flushes, checks and renames the file into place.
  void commit();
  const std::string& shown() const { return shown_; }
  // Where the bytes go until commit(), for a writer that opens the file by name itself
  // (libavformat); empty when a device is written to as it is.
  std::string temp_path() const;

 private:
  void open(Existing existing);
  bool open_device(const std::string& path);
  void open_stream(int fd, bool opened_nonblocking = true);
  void flush();
  [[noreturn]] void fail(const std::string& doing, int err);
  std::vector<uint8_t> buffer_;
  uint64_t size_ = 0;
  int dir_fd_ = -1;
  bool own_dir_ = false;
  int fd_ = -1;
  std::string name_, temp_name_, shown_;
  Existing existing_;
};

void write_output_file(const std::string& path, std::span<const uint8_t> bytes,
                       Existing existing = Existing::Replace);

// The directory `path` as a descriptor for open_dir_beneath and OutputFile (the caller closes
// it); FileError when it cannot be opened.
int open_directory(const std::string& path);

// Opens (creating when missing) the directory `relative` ("a/b") below the open directory
// `root_fd`, one component at a time without following symbolic links, so that nothing below
// root is reached through a link. Returns the new descriptor (the caller closes it).
int open_dir_beneath(int root_fd, const std::string& relative, const std::string& shown_root);

}  // namespace media
