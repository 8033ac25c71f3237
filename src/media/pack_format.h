// The resource pack zolkdata.PC: constants and name rules shared by the builder and reader.
//
// Layout: an 8-byte magic and the 32-bit directory offset D; members, each a 24-bit length
// and its bytes at an even offset P (found through q = P / 2); at D the directory: the
// extension table (NE, 3-byte entries), the directory-name table (size word, ND, PStrings),
// the directory-path table (size word, NP, PStrings of directory numbers), the block table
// (NP times block offset from D and entry count) and the name blocks, whose entries are a
// length byte, the stored name (plain, or front-compressed when its first byte is below 10)
// and q. All numbers little-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace media {

// A pack that cannot be written or read; the message names the file, field or rule.
struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace pack {

inline constexpr char kMagic[8] = {'R', 'E', 'S', 'D', 'T', 'I', 'N', 0x1A};
inline constexpr size_t kHeaderBytes = 12;
inline constexpr uint32_t kMemberStartLimit = 32u << 20;  // members start below 32 MiB
inline constexpr uint32_t kMemberLengthMax = 0xFFFFFF;
inline constexpr size_t kMaxExtensions = 256;
inline constexpr size_t kMaxDirNames = 255;
inline constexpr size_t kMaxCount = 32767;        // paths, and entries of one block
inline constexpr size_t kTablesMaxBytes = 25532;  // 3 NE + SN + SP + 4 NP
inline constexpr size_t kNameAreaBytes = 40000;   // all name blocks lie in it
inline constexpr uint8_t kCompressedBelow = 10;   // first stored byte < 10: front-compressed
inline constexpr size_t kNameChars = 8;
inline constexpr size_t kExtChars = 3;

// Folds A..Z only, as the readers do.
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The part of a component the lookup sees: before the first dot, at most 8 characters.
inline std::string name_key(std::string_view component) {
  return lower(component.substr(0, std::min(component.find('.'), kNameChars)));
}

// The extension the lookup sees: up to 3 characters after the first dot ("" for none).
inline std::string ext_key(std::string_view component) {
  const size_t dot = component.find('.');
  if (dot == std::string_view::npos) return {};
  return lower(component.substr(dot + 1, kExtChars));
}

}  // namespace pack
}  // namespace media
