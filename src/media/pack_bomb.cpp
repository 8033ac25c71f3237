#include "media/pack_bomb.h"

#include <algorithm>

#include "media/pack_format.h"

namespace media {

namespace {
void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> pack_bomb(const PackBombShape& shape) {
  const uint32_t member_bytes = std::min<uint32_t>(shape.member_bytes, pack::kMemberLengthMax);
  const uint32_t names = std::min<uint32_t>(shape.names, 10922);
  const uint32_t dirs = std::min<uint32_t>(shape.dirs, 65533);
  std::vector<uint8_t> out(pack::kMagic, pack::kMagic + 8);
  constexpr uint32_t kMemberAt = 12;
  const uint32_t d = (kMemberAt + 3 + member_bytes + 1) & ~1u;
  put(out, d, 4);
  put(out, member_bytes, 3);
  out.resize(d, 0);
  put(out, 1, 2);  // one extension
  out.insert(out.end(), {'d', 'a', 't'});
  // The directory-name table holds no names, but its stated size takes in the shared block,
  // which the block table points into.
  const uint32_t block_at = static_cast<uint32_t>(out.size()) + 4 - d;
  put(out, 2 + 6 * names, 2);
  put(out, 0, 2);
  for (uint32_t i = 0; i < names; ++i) {
    out.insert(out.end(), {2, 'a', 0});  // "a" with extension 0
    put(out, kMemberAt / 2, 3);
  }
  put(out, 2 + dirs, 2);  // path table: `dirs` empty paths
  put(out, dirs, 2);
  out.insert(out.end(), dirs, 0);
  for (uint32_t k = 0; k < dirs; ++k) {
    put(out, block_at, 2);
    put(out, names, 2);
  }
  return out;
}

}  // namespace media
