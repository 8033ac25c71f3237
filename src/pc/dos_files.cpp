// DOS's file side: the host directory mounted as drive C:, read-only file handles, the current
// directory and path canonicalisation. No path ever leaves the mounted directory: components
// are matched against the host's entries by their 8.3 form, and an entry whose link leads
// outside the mount counts as missing. Files are opened through MountDir, from a descriptor of
// the mount, so that what was checked is what is opened.
#include <algorithm>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dos_paths.h"
#include "pc/machine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {
constexpr size_t kMaxPathChars = 127;
constexpr size_t kMaxDirectoryChars = 66;  // "C:\" and 63 more, as DOS keeps it
constexpr size_t kFirstFileHandle = 5;
}  // namespace

bool Dos::is_not_ready(char drive) const {
  for (char c : machine_.config().not_ready_drives) {
    const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (up == drive && drive != 'C') return true;
  }
  return false;
}

uint16_t Dos::check_drive(char drive, bool write) {
  if (drive == 'C') return 0;
  if (is_not_ready(drive)) return critical_error(drive, write);
  return dos_error::kPathNotFound;
}

std::optional<MountDir::Location> Dos::find_host(const std::vector<std::string>& parts, bool dirs_only,
                                                 uint16_t& error) const {
  error = dos_error::kPathNotFound;
  if (!mount_.valid()) return std::nullopt;
  // Above the mount point: directories that hold only the way down to it.
  const size_t common = static_cast<size_t>(
      std::mismatch(mount_parts_.begin(), mount_parts_.end(), parts.begin(), parts.end()).first -
      mount_parts_.begin());
  if (common < mount_parts_.size()) {
    if (common == parts.size() && dirs_only) {
      error = 0;
      return MountDir::Location{};
    }
    error = (common + 1 == parts.size() && !dirs_only) ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    return std::nullopt;
  }
  MountDir::Location dir;
  for (size_t i = mount_parts_.size(); i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const uint16_t missing = (last && !dirs_only) ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    // Several host names can share one 8.3 form ("a.txt", "A.TXT"): the first in byte order wins.
    std::optional<std::string> match;
    for (const std::string& name : mount_.list(dir)) {
      const auto dos_name = dos_path::from_host(name);
      if (dos_name && *dos_name == parts[i] && (!match || name < *match)) match = name;
    }
    if (!match) {
      error = missing;
      return std::nullopt;
    }
    auto real = mount_.enter(dir, *match);
    if (!real) {
      error = missing;
      return std::nullopt;
    }
    if ((!last || dirs_only) && !mount_.is_directory(*real)) {
      error = dos_error::kPathNotFound;
      return std::nullopt;
    }
    dir = std::move(*real);
  }
  error = 0;
  return dir;
}

void Dos::get_current_directory(Regs& regs) {
  const uint8_t drive_number = regs.dl();  // 0 = default, 1 = A:
  std::string text;
  if (drive_number == 0 || drive_number == 3) {
    text = dos_path::to_relative_string(cwd_);
  } else if (!(drive_number <= 26 && is_not_ready(static_cast<char>('A' + drive_number - 1)))) {
    return set_error(regs, dos_error::kInvalidDrive);
  }
  machine_.memory().write_cstr(FarPtr{regs.ds, regs.si}, text);
  regs.ax = 0x0100;
}

void Dos::change_directory(Regs& regs) {
  const std::string path = machine_.memory().read_cstr(FarPtr{regs.ds, regs.dx}, kMaxPathChars);
  const dos_path::Resolved r = dos_path::resolve(path, cwd_);
  if (path.empty() || r.error) return set_error(regs, dos_error::kPathNotFound);
  if (uint16_t err = check_drive(r.drive, false)) return set_error(regs, err);
  if (dos_path::to_string(r.drive, r.parts).size() > kMaxDirectoryChars)
    return set_error(regs, dos_error::kPathNotFound);
  uint16_t err = 0;
  if (!find_host(r.parts, true, err)) return set_error(regs, err);
  cwd_ = r.parts;
}

void Dos::canonicalize(Regs& regs) {
  Memory& mem = machine_.memory();
  const std::string path = mem.read_cstr(FarPtr{regs.ds, regs.si}, kMaxPathChars);
  const dos_path::Resolved r = dos_path::resolve(path, cwd_);
  if (path.empty() || r.error || (r.drive != 'C' && !is_not_ready(r.drive)))
    return set_error(regs, dos_error::kPathNotFound);
  mem.write_cstr(FarPtr{regs.es, regs.di}, dos_path::to_string(r.drive, r.parts));
}

void Dos::open_file(Regs& regs) {
  const uint8_t access = regs.al() & 0x07;
  if (access > 2) return set_error(regs, 0x0C);  // invalid access code
  const std::string path = machine_.memory().read_cstr(FarPtr{regs.ds, regs.dx}, kMaxPathChars);
  const dos_path::Resolved r = dos_path::resolve(path, cwd_);
  if (path.empty() || r.error) return set_error(regs, dos_error::kPathNotFound);
  if (uint16_t err = check_drive(r.drive, false)) return set_error(regs, err);
  if (r.parts.empty()) return set_error(regs, dos_error::kPathNotFound);
  uint16_t err = 0;
  const auto host = find_host(r.parts, false, err);
  if (!host) return set_error(regs, err);
  // Never waits: a FIFO must not wait for a writer before it is refused.
  const int fd = mount_.open_for_reading(*host);
  if (fd < 0) return set_error(regs, dos_error::kFileNotFound);
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  uint16_t refusal = 0;
  if (!stated || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) refusal = dos_error::kFileNotFound;
  else if (S_ISDIR(st.st_mode) || access != 0) refusal = dos_error::kAccessDenied;  // read-only mount
  size_t h = kFirstFileHandle;
  while (h < kHandleCount && slots_[h] != Slot::kClosed) ++h;
  if (!refusal && h == kHandleCount) refusal = dos_error::kTooManyOpenFiles;
  std::FILE* file = refusal ? nullptr : ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return set_error(regs, refusal ? refusal : dos_error::kAccessDenied);
  }
  files_[h] = OpenFile{file,
                       static_cast<uint32_t>(std::min<uintmax_t>(static_cast<uintmax_t>(st.st_size),
                                                                 std::numeric_limits<uint32_t>::max())),
                       0};
  slots_[h] = Slot::kFile;
  regs.ax = static_cast<uint16_t>(h);
}

void Dos::close_file(Regs& regs) {
  const uint16_t h = regs.bx;
  if (h >= kHandleCount || slots_[h] == Slot::kClosed) return set_error(regs, dos_error::kInvalidHandle);
  if (slots_[h] == Slot::kFile) {
    std::fclose(files_[h].file);
    files_[h] = OpenFile{};
  }
  slots_[h] = Slot::kClosed;
}

void Dos::read_file(Regs& regs) {
  const uint16_t h = regs.bx;
  if (h >= kHandleCount || slots_[h] == Slot::kClosed) return set_error(regs, dos_error::kInvalidHandle);
  if (slots_[h] == Slot::kDevice) {
    regs.ax = 0;  // the standard devices have no input here
    return;
  }
  OpenFile& f = files_[h];
  uint32_t n = f.pos < f.size_bytes ? std::min<uint32_t>(regs.cx, f.size_bytes - f.pos) : 0;
  const uint32_t lin = FarPtr{regs.ds, regs.dx}.linear();
  n = std::min<uint32_t>(n, Memory::kSize - lin);
  size_t got = 0;
  if (n && fseeko(f.file, static_cast<off_t>(f.pos), SEEK_SET) == 0)
    got = std::fread(machine_.memory().host(lin, n), 1, n, f.file);
  f.pos += static_cast<uint32_t>(got);
  regs.ax = static_cast<uint16_t>(got);
}

void Dos::seek_file(Regs& regs) {
  const uint16_t h = regs.bx;
  if (h >= kHandleCount || slots_[h] == Slot::kClosed) return set_error(regs, dos_error::kInvalidHandle);
  if (regs.al() > 2) return set_error(regs, dos_error::kInvalidFunction);
  uint32_t pos = 0;
  if (slots_[h] == Slot::kFile) {
    OpenFile& f = files_[h];
    const uint32_t offset = (uint32_t{regs.cx} << 16) | regs.dx;
    const uint32_t base = regs.al() == 0 ? 0 : regs.al() == 1 ? f.pos : f.size_bytes;
    // As in DOS, a position before the start is not refused; it wraps, and reads there
    // deliver nothing.
    f.pos = base + offset;
    pos = f.pos;
  }
  regs.dx = static_cast<uint16_t>(pos >> 16);
  regs.ax = static_cast<uint16_t>(pos);
}

}  // namespace pc
