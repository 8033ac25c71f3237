// Reads a resource pack on the host: its tables, every member's path, place and length, and
// writes the members back as files. Lazily and within a limit: a small pack whose tables name
// one block of names many times over is refused, not expanded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/pack_format.h"

namespace media {

struct PackListing {
  struct Member {
    std::string path;      // "introgra/v2intro1.ani"; the name without a dot when it has no extension
    uint32_t data_offset;  // file offset of the first data byte (2 q + 3)
    uint32_t length_bytes;
  };
  struct Directory {
    std::string path;                     // "" for the game directory
    uint16_t block_offset;                // from D
    std::vector<uint32_t> entry_offsets;  // of each NameEntry, from the block's start
  };
  uint32_t dir_offset = 0;  // D
  std::vector<std::string> extensions;
  std::vector<std::string> dir_names;
  std::vector<Directory> dirs;  // in path-table order
  std::vector<Member> members;  // directory by directory, block order
};

// What a walk over a pack counted: cost_bytes is what listing or writing it takes, each
// directory and member counted at its length plus kEntryCostBytes.
struct PackTotals {
  uint64_t dirs = 0, members = 0, data_bytes = 0, cost_bytes = 0;
};
inline constexpr uint64_t kEntryCostBytes = 64;
// The default limit on a pack's cost: 64 times its size, at most 4 GiB.
inline constexpr uint64_t kPackLimitFactor = 64;
inline constexpr uint64_t kPackLimitCeilingBytes = 4ull << 30;
uint64_t default_pack_limit(size_t pack_bytes);

// A pack whose members come to more than the limit.
struct PackTooLarge : PackError {
  explicit PackTooLarge(uint64_t limit)
      : PackError("its members come to more than " + std::to_string(limit) + " bytes, the limit"),
        limit_bytes(limit) {}
  uint64_t limit_bytes;
};

// Walks the pack's tables without keeping what it finds: the tables, then each directory
// followed by its members, in block order; on_end gets the totals. Throws PackError naming
// the field that is wrong or cut off, or a name that cannot become a file name (empty, "."
// or "..", holding a slash or NUL), and PackTooLarge as soon as the cost passes max_bytes.
struct PackVisitor {
  std::function<void(const PackListing& tables)> on_tables;       // dir_offset, extensions, dir_names
  std::function<void(const PackListing::Directory& dir)> on_dir;  // without entry_offsets
  std::function<void(const PackListing::Member& m, uint32_t entry_offset)> on_member;
  std::function<void(const PackTotals& totals)> on_end;
};
void walk_pack(const std::vector<uint8_t>& file, uint64_t max_bytes, const PackVisitor& visit);
PackTotals pack_totals(const std::vector<uint8_t>& file, uint64_t max_bytes);

// The whole listing, within max_bytes (default_pack_limit of the file's size without it).
PackListing read_pack(const std::vector<uint8_t>& file, uint64_t max_bytes);
PackListing read_pack(const std::vector<uint8_t>& file);

// Writes every member below dest (directories created as needed, also those without files),
// after a walk has found the whole within max_bytes. Throws as walk_pack does, and FileError
// when a file cannot be written or a symbolic link below dest would have to be followed.
using ExtractProgress = std::function<void(const PackTotals& done, const PackTotals& total)>;
void extract_pack(const std::vector<uint8_t>& file, const std::filesystem::path& dest, uint64_t max_bytes,
                  const ExtractProgress& progress = {});

}  // namespace media
