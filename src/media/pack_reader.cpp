#include "media/pack_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "media/host_file.h"

namespace media {

namespace {

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& file) : file_(file) {}

  void need(size_t at, size_t n, const std::string& what) const {
    if (at > file_.size() || n > file_.size() - at)
      throw PackError(what + " at byte " + std::to_string(at) + " runs past the end of the pack (" +
                      std::to_string(file_.size()) + " bytes)");
  }
  uint32_t num(size_t at, size_t n, const std::string& what) const {
    need(at, n, what);
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t{file_[at + i]} << (8 * i);
    return v;
  }
  std::string bytes(size_t at, size_t n, const std::string& what) const {
    need(at, n, what);
    return std::string(file_.begin() + static_cast<long>(at), file_.begin() + static_cast<long>(at + n));
  }

 private:
  const std::vector<uint8_t>& file_;
};

bool usable_name(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\0') == std::string::npos;
}

// The PStrings of a table whose count word is at `at` and whose size is `size` bytes.
std::vector<std::string> pstrings(const Reader& r, size_t at, size_t size, const std::string& table) {
  if (size < 2) throw PackError(table + ": its size " + std::to_string(size) + " leaves no room for its count");
  const uint32_t count = r.num(at, 2, table + " count");
  std::vector<std::string> out;
  size_t p = at + 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t len = r.num(p, 1, table + " entry " + std::to_string(i));
    if (p + 1 + len > at + size)
      throw PackError(table + ": entry " + std::to_string(i) + " of " + std::to_string(count) +
                      " runs past the table's stated size of " + std::to_string(size) + " bytes");
    out.push_back(r.bytes(p + 1, len, table + " entry " + std::to_string(i)));
    p += 1 + len;
  }
  return out;
}

}  // namespace

PackListing read_pack(const std::vector<uint8_t>& file) {
  const Reader r(file);
  if (r.bytes(0, 8, "the magic") != std::string(pack::kMagic, 8))
    throw PackError("not a resource pack: the first 8 bytes are not \"RESDTIN\" and 1Ah");
  PackListing out;
  out.dir_offset = r.num(8, 4, "the directory offset");
  const size_t d = out.dir_offset;
  size_t p = d;
  const uint32_t ne = r.num(p, 2, "the extension count");
  p += 2;
  for (uint32_t i = 0; i < ne; ++i) {
    std::string e = r.bytes(p + 3 * i, 3, "extension " + std::to_string(i));
    e.resize(std::strlen(e.c_str()));
    out.extensions.push_back(e);
  }
  p += 3 * size_t{ne};
  const uint32_t sn = r.num(p, 2, "the directory-name table size");
  out.dir_names = pstrings(r, p + 2, sn, "the directory-name table");
  p += 2 + sn;
  const uint32_t sp = r.num(p, 2, "the directory-path table size");
  const std::vector<std::string> paths = pstrings(r, p + 2, sp, "the directory-path table");
  p += 2 + sp;
  for (const auto& n : out.dir_names)
    if (!usable_name(n)) throw PackError("the directory name '" + n + "' cannot be a directory's name");

  for (size_t k = 0; k < paths.size(); ++k) {
    PackListing::Directory dir;
    for (unsigned char number : paths[k]) {
      if (number == 0 || number > out.dir_names.size())
        throw PackError("directory path " + std::to_string(k) + " names directory " + std::to_string(number) +
                        " of " + std::to_string(out.dir_names.size()));
      dir.path += (dir.path.empty() ? "" : "/") + out.dir_names[number - 1];
    }
    const size_t entry_at = p + 4 * k;
    dir.block_offset = static_cast<uint16_t>(r.num(entry_at, 2, "block table entry " + std::to_string(k)));
    const uint32_t count = r.num(entry_at + 2, 2, "block table entry " + std::to_string(k));
    size_t q = d + dir.block_offset;
    std::string prev;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string where = "name entry " + std::to_string(i) + " of directory '" + dir.path + "'";
      dir.entry_offsets.push_back(static_cast<uint32_t>(q - (d + dir.block_offset)));
      const uint32_t len = r.num(q, 1, where);
      std::string cur = r.bytes(q + 1, len, where);
      const uint32_t pos = r.num(q + 1 + len, 3, where);
      if (!cur.empty() && static_cast<uint8_t>(cur[0]) < pack::kCompressedBelow)
        cur = prev.substr(0, static_cast<uint8_t>(cur[0])) + cur.substr(1);
      if (cur.empty()) throw PackError(where + " has an empty name");
      const auto ext = static_cast<uint8_t>(cur.back());
      if (ext >= out.extensions.size())
        throw PackError(where + " names extension " + std::to_string(ext) + " of " +
                        std::to_string(out.extensions.size()));
      std::string name = cur.substr(0, cur.size() - 1);
      if (!out.extensions[ext].empty()) name += "." + out.extensions[ext];
      if (!usable_name(name)) throw PackError(where + ": '" + name + "' cannot be a file's name");
      const size_t at = 2 * size_t{pos};
      const uint32_t length = r.num(at, 3, "the length of member '" + name + "'");
      r.need(at + 3, length, "the data of member '" + name + "'");
      out.members.push_back({dir.path.empty() ? name : dir.path + "/" + name,
                             static_cast<uint32_t>(at + 3), length});
      prev = cur;
      q += 1 + len + 3;
    }
    out.dirs.push_back(std::move(dir));
  }
  return out;
}

void extract_pack(const std::vector<uint8_t>& file, const std::filesystem::path& dest) {
  const PackListing listing = read_pack(file);
  std::error_code ec;
  std::filesystem::create_directories(dest, ec);
  const int root = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) throw FileError("cannot open the directory '" + dest.string() + "': " + std::strerror(errno));
  // Every directory and file is reached from dest without following a link, so that a link
  // planted below dest is never written through.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } root_closer{root};
  for (const auto& dir : listing.dirs) ::close(open_dir_beneath(root, dir.path, dest.string()));
  for (const auto& m : listing.members) {
    const size_t slash = m.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : m.path.substr(0, slash);
    const Closer dir_fd{open_dir_beneath(root, dir, dest.string())};
    OutputFile out(dir_fd.fd, m.path.substr(slash + 1), (dest / m.path).string());
    out.write(file.data() + m.data_offset, m.length_bytes);
    out.commit();
  }
}

}  // namespace media
