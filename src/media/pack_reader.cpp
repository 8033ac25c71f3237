/*
 * Reads a pack held in memory and writes its members out as files. walk_pack does the parsing in
 * one pass and hands what it finds to the callbacks of a PackVisitor; pack_totals, read_pack and
 * extract_pack are that walk with different callbacks. Bounds are checked before bytes are used,
 * and the running cost is tested before each directory or member is passed on, so a refusal can
 * come as an exception in the middle of a walk. extract_pack therefore walks twice: once to learn
 * that the whole pack passes, then to write.
 */
#include "media/pack_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "media/host_file.h"
#include "platform/utf8.h"

namespace media {

namespace {

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& file) : file_(file) {}

  // The order matters: with `at` known to lie within the file the subtraction cannot wrap, whereas
  // at + n could for large values.
  bool fits(size_t at, size_t n) const { return at <= file_.size() && n <= file_.size() - at; }
  void need(size_t at, size_t n, const std::string& what) const {
    if (!fits(at, n))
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

// A slash or ".." would let a stored name lead to another directory than its path says, and a NUL
// would end the name early where it is passed as a C string.
bool usable_name(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
      s.find('\0') == std::string::npos;
}

// The PStrings of a table whose count word is at `at` and whose size is `size` bytes.
std::vector<std::string> pstrings(const Reader& r, size_t at, size_t size, const std::string& table) {
  if (size < 2)
    throw PackError(table + ": its size " + std::to_string(size) + " leaves no room for its count");
  const uint32_t count = r.num(at, 2, table + " count");
  std::vector<std::string> out;
  size_t p = at + 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t len = r.num(p, 1, table + " entry " + std::to_string(i));
    // Entries may end short of the stated size, since walk_pack finds the next table by that size
    // and not by where the last entry stopped.
    if (p + 1 + len > at + size)
      throw PackError(table + ": entry " + std::to_string(i) + " of " + std::to_string(count) +
                      " runs past the table's stated size of " + std::to_string(size) + " bytes");
    out.push_back(r.bytes(p + 1, len, table + " entry " + std::to_string(i)));
    p += 1 + len;
  }
  return out;
}

}  // namespace

// A pack of 1 MiB may cost 64 MiB; from 64 MiB up the ceiling of 4 GiB holds.
uint64_t default_pack_limit(size_t pack_bytes) {
  return std::min<uint64_t>(uint64_t{pack_bytes} * kPackLimitFactor, kPackLimitCeilingBytes);
}

void walk_pack(const std::vector<uint8_t>& file, uint64_t max_bytes, const PackVisitor& visit) {
  const Reader r(file);
  if (r.bytes(0, 8, "the magic") != std::string(pack::kMagic, 8))
    throw PackError("not a resource pack: the first 8 bytes are not \"RESDTIN\" and 1Ah");
  PackListing head;
  head.dir_offset = r.num(8, 4, "the directory offset");
  const size_t d = head.dir_offset;
  size_t p = d;
  const uint32_t ne = r.num(p, 2, "the extension count");
  p += 2;
  for (uint32_t i = 0; i < ne; ++i) {
    std::string e = r.bytes(p + 3 * i, 3, "extension " + std::to_string(i));
    e.resize(std::strlen(e.c_str()));
    head.extensions.push_back(e);
  }
  p += 3 * size_t{ne};
  const uint32_t sn = r.num(p, 2, "the directory-name table size");
  head.dir_names = pstrings(r, p + 2, sn, "the directory-name table");
  p += 2 + sn;
  const uint32_t sp = r.num(p, 2, "the directory-path table size");
  const std::vector<std::string> paths = pstrings(r, p + 2, sp, "the directory-path table");
  p += 2 + sp;
  for (const auto& n : head.dir_names)
    if (!usable_name(n)) throw PackError("the directory name '" + n + "' cannot be a directory's name");
  if (visit.on_tables) visit.on_tables(head);

  // Every directory and member counts what it costs to list or write it, so that tables that
  // share one block of names many times over are refused early instead of expanding.
  PackTotals totals;
  auto count = [&](uint64_t bytes) {
    // The fixed part makes empty members and directories count too. The default pack_bomb is
    // 375710 bytes, so its default limit is 24045440; each directory costs 64 + 8000 * (16 + 64) =
    // 640064, and the walk ends in the 38th of 65533.
    totals.cost_bytes += bytes + kEntryCostBytes;
    if (totals.cost_bytes > max_bytes) throw PackTooLarge(max_bytes);
  };
  for (size_t k = 0; k < paths.size(); ++k) {
    PackListing::Directory dir;
    for (unsigned char number : paths[k]) {
      if (number == 0 || number > head.dir_names.size())
        throw PackError("directory path " + std::to_string(k) + " names directory " + std::to_string(number) +
                        " of " + std::to_string(head.dir_names.size()));
      dir.path += (dir.path.empty() ? "" : "/") + head.dir_names[number - 1];
    }
    // p now stands at the block table, whose entry k belongs to path k.
    const size_t entry_at = p + 4 * k;
    dir.block_offset = static_cast<uint16_t>(r.num(entry_at, 2, "block table entry " + std::to_string(k)));
    const uint32_t entries = r.num(entry_at + 2, 2, "block table entry " + std::to_string(k));
    count(0);
    ++totals.dirs;
    if (visit.on_dir) visit.on_dir(dir);
    const size_t block = d + dir.block_offset;
    size_t q = block;
    std::string prev, cur, name;
    for (uint32_t i = 0; i < entries; ++i) {
      auto where = [&] { return "name entry " + std::to_string(i) + " of directory '" + dir.path + "'"; };
      // where() builds a string, so it is called only once a check has failed; a pack can have
      // very many entries.
      if (!r.fits(q, 1)) r.need(q, 1, where());
      const uint32_t len = file[q];
      if (!r.fits(q + 1, len + 3)) r.need(q + 1, len + 3, where());
      cur.assign(file.begin() + static_cast<long>(q + 1), file.begin() + static_cast<long>(q + 1 + len));
      const uint32_t pos = r.num(q + 1 + len, 3, "");
      // The first byte says how much of the previous full name to keep: after "v2intro1", the
      // bytes 7, "2" and an extension number give "v2intro2" with that number. substr keeps less
      // when the previous name is shorter, so a larger count is no error here.
      if (!cur.empty() && static_cast<uint8_t>(cur[0]) < pack::kCompressedBelow)
        cur = prev.substr(0, static_cast<uint8_t>(cur[0])) + cur.substr(1);
      if (cur.empty()) throw PackError(where() + " has an empty name");
      const auto ext = static_cast<uint8_t>(cur.back());
      if (ext >= head.extensions.size())
        throw PackError(where() + " names extension " + std::to_string(ext) + " of " +
                        std::to_string(head.extensions.size()));
      name.assign(cur, 0, cur.size() - 1);
      if (!head.extensions[ext].empty()) name += "." + head.extensions[ext];
      if (!usable_name(name)) throw PackError(where() + ": '" + name + "' cannot be a file's name");
      const size_t at = 2 * size_t{pos};
      const uint32_t length = r.num(at, 3, "the length of member '" + name + "'");
      // Checked before on_member runs, so a visitor may read the member's bytes from data_offset
      // without a check of its own, as extract_pack does.
      r.need(at + 3, length, "the data of member '" + name + "'");
      count(length);
      ++totals.members;
      totals.data_bytes += length;
      if (visit.on_member)
        visit.on_member(
            {dir.path.empty() ? name : dir.path + "/" + name, static_cast<uint32_t>(at + 3), length},
            static_cast<uint32_t>(q - block));
      std::swap(prev, cur);
      q += 1 + len + 3;
    }
  }
  if (visit.on_end) visit.on_end(totals);
}

PackTotals pack_totals(const std::vector<uint8_t>& file, uint64_t max_bytes) {
  PackTotals totals;
  PackVisitor visit;
  visit.on_end = [&](const PackTotals& t) { totals = t; };
  walk_pack(file, max_bytes, visit);
  return totals;
}

PackListing read_pack(const std::vector<uint8_t>& file, uint64_t max_bytes) {
  PackListing out;
  PackVisitor visit;
  visit.on_tables = [&](const PackListing& head) { out = head; };
  visit.on_dir = [&](const PackListing::Directory& dir) { out.dirs.push_back(dir); };
  visit.on_member = [&](const PackListing::Member& m, uint32_t entry_offset) {
    // back() exists because walk_pack reports a directory before its members.
    out.dirs.back().entry_offsets.push_back(entry_offset);
    out.members.push_back(m);
  };
  walk_pack(file, max_bytes, visit);
  return out;
}

PackListing read_pack(const std::vector<uint8_t>& file) {
  return read_pack(file, default_pack_limit(file.size()));
}

void extract_pack(const std::vector<uint8_t>& file, const std::filesystem::path& dest, uint64_t max_bytes,
                  const ExtractProgress& progress) {
  const PackTotals totals = pack_totals(file, max_bytes);  // refused here, before anything is written
  std::error_code ec;
  std::filesystem::create_directories(dest, ec);
  const int root = open_directory(platform::utf8_of(dest));
  // Every directory and file is reached from dest without following a link, so that a link
  // planted below dest is never written through.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } root_closer{root};
  // Only members and data_bytes are counted here; dirs and cost_bytes stay 0 in what progress
  // receives.
  PackTotals done;
  PackVisitor visit;
  // Opening creates the directory when it is missing, and nothing more is wanted here: a directory
  // without files has no on_member call to create it.
  visit.on_dir = [&](const PackListing::Directory& dir) {
    ::close(open_dir_beneath(root, dir.path, platform::utf8_of(dest)));
  };
  visit.on_member = [&](const PackListing::Member& m, uint32_t) {
    const size_t slash = m.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : m.path.substr(0, slash);
    // Declared before the output file, so it is closed after that is destroyed, also when a write
    // throws.
    const Closer dir_fd{open_dir_beneath(root, dir, platform::utf8_of(dest))};
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    OutputFile out(dir_fd.fd, m.path.substr(slash + 1), platform::utf8_of(dest / m.path));
    out.write(file.data() + m.data_offset, m.length_bytes);
    out.commit();
    ++done.members;
    done.data_bytes += m.length_bytes;
    if (progress) progress(done, totals);
  };
  walk_pack(file, max_bytes, visit);
}

}  // namespace media
