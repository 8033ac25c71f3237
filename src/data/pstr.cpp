/*
 * Edits, compares and splits length-prefixed strings byte by byte in the PC's memory, and builds
 * full paths from them. The length byte is read before anything is written, so the shifts can work
 * within one buffer. pstr_full_path turns its source into a NUL-terminated string, has full_path
 * ask DOS for the directory, and converts the result back. Its two work buffers in p.pstr are
 * shared by all calls, so their contents last only until the next one.
 */
#include "data/pstr.h"

#include <string>

#include "app/program.h"
#include "rt/dos_calls.h"
#include "rt/runtime.h"

namespace zolk {

namespace {

// Holds the longest PString as a C string: 255 characters and the NUL.
constexpr uint16_t kWorkBytes = 256;

uint8_t length(const pc::Memory& m, pc::FarPtr s) { return m.read8(s); }

}  // namespace

// The loop runs to n inclusive because byte 0, the length, is copied along with the characters.
pc::FarPtr pstr_assign(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest) {
  const uint8_t n = length(m, src);
  for (int i = 0; i <= n; ++i) m.write8(dest + i, m.read8(src + i));
  return dest;
}

// Characters land one byte further on than they were read, so src and dest must not be the same
// buffer: each write would destroy the next character to read.
pc::FarPtr pstr_from_cstr(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest) {
  int n = 0;
  while (n < 255 && m.read8(src + n) != 0) {
    m.write8(dest + 1 + n, m.read8(src + n));
    ++n;
  }
  m.write8(dest + 1 + n, 0);
  m.write8(dest, static_cast<uint8_t>(n));
  return dest;
}

pc::FarPtr pstr_to_cstr(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest) {
  const uint8_t n = length(m, src);
  for (int i = 0; i < n; ++i) m.write8(dest + i, m.read8(src + 1 + i));
  m.write8(dest + n, 0);
  return dest;
}

// With length 5, index 3 and count 9, three characters remain from position 3, so n is 3. An index
// past the end gives an empty string.
pc::FarPtr pstr_substr(pc::Memory& m, pc::FarPtr src, uint8_t index, uint8_t count, pc::FarPtr dest) {
  const uint8_t len = length(m, src);
  int n = 0;
  if (index <= len) {
    n = len - index + 1;
    if (count < n) n = count;
  }
  // Characters first, then the length: src and dest may be the same buffer.
  for (int i = 0; i < n; ++i) m.write8(dest + 1 + i, m.read8(src + index + i));
  m.write8(dest, static_cast<uint8_t>(n));
  return dest;
}

pc::FarPtr pstr_delete(pc::Memory& m, pc::FarPtr s, uint8_t index, uint8_t count) {
  const uint8_t len = length(m, s);
  if (count == 0 || index > len) return s;
  const int end = index + count;  // first position that stays
  // The cut reaches past the end, so nothing has to move and shortening the length is enough.
  if (end > 255 || end > len) {
    m.write8(s, static_cast<uint8_t>(index - 1));
    return s;
  }
  // With length 6, index 3 and count 2, positions 5 and 6 move to 3 and 4, and the length becomes
  // 4.
  for (int i = end; i <= len; ++i) m.write8(s + (i - count), m.read8(s + i));
  m.write8(s, static_cast<uint8_t>(len - count));
  return s;
}

pc::FarPtr pstr_insert(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest, uint8_t index) {
  const uint8_t src_len = length(m, src);
  const uint8_t dest_len = length(m, dest);
  const int new_len = dest_len + src_len;
  int at = index;
  if (at > dest_len) {
    at = dest_len + 1;
  } else {
    // Runs from the end downwards so that no character is overwritten before it has moved.
    // Inserting 2 characters at position 3 of 5 moves 5, 4, 3 to 7, 6, 5.
    for (int i = dest_len; i >= at; --i) m.write8(dest + (i + src_len), m.read8(dest + i));
  }
  for (int i = 0; i < src_len; ++i) m.write8(dest + (at + i), m.read8(src + 1 + i));
  m.write8(dest, static_cast<uint8_t>(new_len));
  return dest;
}

// Because bytes count as signed, characters from 80h up sort before ASCII. The lengths are signed
// too: after an equal common part, length 200 (-56) sorts before length 100.
int pstr_compare(const pc::Memory& m, pc::FarPtr a, pc::FarPtr b) {
  const uint8_t la = length(m, a);
  const uint8_t lb = length(m, b);
  const int common = la < lb ? la : lb;
  for (int i = 1; i <= common; ++i) {
    const auto ca = static_cast<int8_t>(m.read8(a + i));
    const auto cb = static_cast<int8_t>(m.read8(b + i));
    if (ca != cb) return ca > cb ? 1 : -1;
  }
  if (la == lb) return 0;
  return static_cast<int8_t>(la) > static_cast<int8_t>(lb) ? 1 : -1;
}

void pstr_split_path(pc::Memory& m, pc::FarPtr path, pc::FarPtr dir, pc::FarPtr name, pc::FarPtr ext) {
  const uint8_t len = length(m, path);
  int sep = 0;  // position of the last backslash or colon
  for (int i = len; i >= 1; --i) {
    const uint8_t c = m.read8(path + i);
    if (c == '\\' || c == ':') {
      sep = i;
      break;
    }
  }
  int name_len = 0;  // characters of the rest before its first dot
  while (sep + name_len < len && m.read8(path + (sep + 1 + name_len)) != '.') ++name_len;
  // The extension runs from the first dot to the end: C:\GAMES\A.B.C gives C:\GAMES\, A and .B.C.
  // Without a dot it is empty.
  const int ext_len = len - sep - name_len;
  // Each part is taken from its own place: dir first, since path may share no buffer with it.
  auto copy_part = [&m, path](pc::FarPtr dest, int from, int n, int max_n) {
    // Parts that are too long are cut without notice, which keeps them within their buffers.
    if (n > max_n) n = max_n;
    for (int i = 0; i < n; ++i) m.write8(dest + 1 + i, m.read8(path + (from + i)));
    m.write8(dest, static_cast<uint8_t>(n));
  };
  copy_part(dir, 1, sep, kSplitDirMaxChars);
  copy_part(name, sep + 1, name_len, kSplitNameMaxChars);
  copy_part(ext, sep + 1 + name_len, ext_len, kSplitExtMaxChars);
}

pc::FarPtr full_path(Program& p, pc::FarPtr src, pc::FarPtr dest, uint16_t dest_size_bytes) {
  pc::Memory& m = p.mem();
  const bool ok = rt::dos_canonicalize(p.bus, src, dest) == 0;
  if (!ok) {
    m.write8(dest, 0);
    return {};
  }
  // dest first serves as scratch for DOS's answer, and src is read again afterwards, so the two
  // must not overlap.
  std::string dir = m.read_cstr(dest, 127);
  const size_t cut = dir.rfind('\\');
  dir.resize(cut == std::string::npos ? 0 : cut + 1);
  const std::string s = m.read_cstr(src, 255);
  const size_t sep = s.find_last_of("/\\");
  const std::string result = dir + (sep == std::string::npos ? s : s.substr(sep + 1));
  if (result.size() + 1 > dest_size_bytes) {
    m.write8(dest, 0);
    return {};
  }
  m.write_cstr(dest, result);
  return dest;
}

pc::FarPtr pstr_full_path(Program& p, pc::FarPtr src, pc::FarPtr dest, uint16_t dest_size_bytes) {
  PstrState& s = p.pstr;
  // A null pointer marks a buffer not yet allocated; later calls reuse it.
  if (s.cstr_work.is_null()) s.cstr_work = p.rt.static_alloc(kWorkBytes);
  if (s.full_work.is_null()) s.full_work = p.rt.static_alloc(kWorkBytes);
  pc::Memory& m = p.mem();
  // src is copied out before dest is written, so both may be the same buffer.
  pstr_to_cstr(m, src, s.cstr_work);
  const bool made = !full_path(p, s.cstr_work, s.full_work, kWorkBytes).is_null();
  // pstr_from_cstr writes the characters, the length byte and the NUL.
  if (!made || m.read_cstr(s.full_work, 255).size() + 2 > dest_size_bytes) {
    m.write8(dest, 0);
    return {};
  }
  return pstr_from_cstr(m, s.full_work, dest);
}

}  // namespace zolk
