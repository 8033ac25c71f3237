#include "host/sdl/screenshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "media/rgb_png.h"

namespace host::sdl {

namespace {

constexpr const char* kPrefix = "zolk";
constexpr const char* kSuffix = ".png";
constexpr int kDigits = 4;

// The number in a screenshot name, or -1 for any other name.
int screenshot_number(const std::string& name) {
  const std::string prefix = kPrefix, suffix = kSuffix;
  if (name.size() != prefix.size() + kDigits + suffix.size()) return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  int n = 0;
  for (int i = 0; i < kDigits; ++i) {
    char c = name[prefix.size() + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::filesystem::path next_screenshot_path(const std::filesystem::path& dir) {
  int highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    highest = std::max(highest, screenshot_number(entry.path().filename().string()));
  char name[32];
  std::snprintf(name, sizeof name, "%s%0*d%s", kPrefix, kDigits, highest + 1, kSuffix);
  return dir / name;
}

std::optional<std::filesystem::path> save_screenshot(const Image& image,
                                                     const std::filesystem::path& dir,
                                                     std::string* error) {
  std::filesystem::path path = next_screenshot_path(dir);
  if (!media::write_rgb_png(path.string(), image.width, image.height, image.pixels, error))
    return std::nullopt;
  return path;
}

}  // namespace host::sdl
