// A hostile resource pack for tests and fuzz seeds: every directory of its path table shares
// one block of names, and every name points at the same member, so a few hundred kilobytes
// declare billions of members and terabytes of data. Readers must refuse it, not expand it.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

struct PackBombShape {
  uint16_t dirs = 65533;       // paths in the path table, all the game directory (at most 65533)
  uint16_t names = 8000;       // entries in the one shared block (at most 10922)
  uint32_t member_bytes = 16;  // the one member's length (at most 16 MiB - 1)
};

std::vector<uint8_t> pack_bomb(const PackBombShape& shape = {});

}  // namespace media
