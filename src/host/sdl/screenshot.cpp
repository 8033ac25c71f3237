/*
 * Saves a picture as a numbered PNG, starting from the caller's number or one past the highest in
 * the folder. That number is only a first guess: save_screenshot() claims a name by creating an
 * empty file that must not exist yet, goes on to the next number when the name is taken, and then
 * writes the picture into the claimed file. A file that appears after the folder was read is thus
 * passed over.
 */
#include "host/sdl/screenshot.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "media/host_file.h"
#include "media/rgb_png.h"
#include "platform/utf8.h"

namespace host::sdl {

namespace {

constexpr const char* kPrefix = "zolk";
constexpr const char* kSuffix = ".png";
constexpr int kDigits = 4;  // at least; numbers past 9999 grow longer
// Names tried past taken ones before giving up.
constexpr long kMaxTries = 100000;

// The number in a screenshot name, or -1 for any other name.
long screenshot_number(const std::string& name) {
  const std::string prefix = kPrefix, suffix = kSuffix;
  // Four to nine digits, so names of 12 to 17 characters; nine digits still fit a 32-bit long.
  if (name.size() < prefix.size() + kDigits + suffix.size() ||
      name.size() > prefix.size() + 9 + suffix.size())
    return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  const size_t digits = name.size() - prefix.size() - suffix.size();
  // Padding stops at four digits: zolk0012.png counts, zolk00012.png does not.
  if (digits > kDigits && name[prefix.size()] == '0') return -1;  // never written so
  long n = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = name[prefix.size() + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::filesystem::path screenshot_path(const std::filesystem::path& dir, long number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%0*ld%s", kPrefix, kDigits, number, kSuffix);
  return dir / name;
}

}  // namespace

std::filesystem::path next_screenshot_path(const std::filesystem::path& dir) {
  // Other names give -1 and never raise this, so an empty or unreadable folder leads to
  // zolk0001.png. Gaps are not filled: 0001 and 0007 lead to 0008.
  long highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    highest = std::max(highest, screenshot_number(entry.path().filename().string()));
  return screenshot_path(dir, highest + 1);
}

std::optional<std::filesystem::path> save_screenshot(const Image& image, const std::filesystem::path& dir,
                                                     std::string* error, long first_number) {
  std::error_code ec;
  // A failure here is not reported at once; it shows when the file cannot be created below.
  std::filesystem::create_directories(dir, ec);
  long number =
      first_number > 0 ? first_number : screenshot_number(next_screenshot_path(dir).filename().string());
  for (long tries = 0; tries < kMaxTries; ++tries, ++number) {
    std::filesystem::path path = screenshot_path(dir, number);
    try {
      media::OutputFile reserved(platform::utf8_of(path), media::Existing::Refuse);
      reserved.commit();  // empty, created only if the name was free
    } catch (const media::FileError& e) {
      // Tells a taken name from a real failure such as an unwritable folder. The link itself is
      // looked at, not its target, so a dangling link counts as taken too.
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
      if (error) *error = e.what();
      return std::nullopt;
    }
    // The name is ours now; the picture goes into the file just created.
    if (!media::write_rgb_png(platform::utf8_of(path), image.width, image.height, image.pixels, error)) {
      // Gives the claimed name back, so that no empty or partial picture stays behind.
      std::filesystem::remove(path, ec);
      return std::nullopt;
    }
    return path;
  }
  if (error) *error = "no free screenshot name in '" + platform::utf8_of(dir) + "'";
  return std::nullopt;
}

}  // namespace host::sdl
