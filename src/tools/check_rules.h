// The rules a media set must keep for the program to show it as meant and run to its end:
// file formats, frame counts and sizes, images within their areas, the pointer within
// 16 x 16, the palette rules that are easy to miss, and the memory each stage asks for.
#pragma once

#include <string>
#include <vector>

#include "tools/media_set.h"

namespace tools {

struct Finding {
  enum class Level { kNote, kWarning, kError };
  Level level;
  std::string file;  // relative path, or "" for the set as a whole
  std::string text;  // one plain-English sentence
};

struct FileSummary {
  std::string path;
  std::string origin;  // "pack", "loose", "missing"
  std::string what;    // "12 frames of 320 x 112, 23456 bytes" ...
};

struct CheckResult {
  std::vector<FileSummary> files;
  std::vector<Finding> findings;
  bool has_errors() const;
};

CheckResult check_media_set(const MediaSet& set);

}  // namespace tools
