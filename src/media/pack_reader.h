// Reads a resource pack on the host: its tables, every member's path, place and length, and
// writes the members back as files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/pack_format.h"

namespace media {

struct PackListing {
  struct Member {
    std::string path;       // "introgra/v2intro1.ani"; the name without a dot when it has no extension
    uint32_t data_offset;   // file offset of the first data byte (2 q + 3)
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

// Throws PackError naming the field that is wrong or cut off, or a name that cannot become a
// file name (empty, "." or "..", holding a slash or NUL).
PackListing read_pack(const std::vector<uint8_t>& file);

// Writes every member below dest (directories created as needed, also those without files).
// Throws PackError when the pack is unreadable, FileError when a file cannot be written or a
// symbolic link below dest would have to be followed.
void extract_pack(const std::vector<uint8_t>& file, const std::filesystem::path& dest);

}  // namespace media
