// Builds a resource pack from a tree of files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "media/pack_format.h"

namespace media {

struct PackSource {
  struct File {
    std::string path;  // relative, '/'-separated, as spelled on disk
    std::vector<uint8_t> data;
  };
  std::vector<std::string> dirs;  // relative directories; parents of files are implied
  std::vector<File> files;
};

// The pack's bytes. Names are stored lower case, cut to what the lookup sees (8 characters
// before the first dot, 3 after it). Throws PackError, naming the paths or the table, for a
// tree the format cannot hold: two names that become the same after the cut, more than 256
// extensions or 255 directory names, name blocks past the 40 000-byte area, tables over
// 25 532 bytes, a member starting at or past 32 MiB or longer than 16 777 215 bytes, or a
// name that the lookup could not tell apart from a path (backslash, colon, control
// character, nothing before the first dot).
std::vector<uint8_t> build_pack(const PackSource& source);

// Every directory and regular file under root, leaving out `skip` (the pack being written)
// when it lies there. Throws PackError for what is neither file nor directory.
PackSource read_tree(const std::filesystem::path& root, const std::filesystem::path& skip = {});

}  // namespace media
