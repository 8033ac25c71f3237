// Screenshots: the picture as shown (320 x 200, or the text screen at 8 x 16 per character)
// as PNG files named zolk0001.png, zolk0002.png, ... in a directory, created when needed.
// A name is claimed by creating the file exclusively, so no screenshot ever replaces a file,
// even one the directory listing did not show.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/frame_image.h"

namespace host::sdl {

// The next name to try: one past the highest number already used there (the first name when
// the directory cannot be listed).
std::filesystem::path next_screenshot_path(const std::filesystem::path& dir);

// Writes `image` under the first free name from number `first_number` on (0: from
// next_screenshot_path); the path, or nothing with *error set.
std::optional<std::filesystem::path> save_screenshot(const Image& image, const std::filesystem::path& dir,
                                                     std::string* error, long first_number = 0);

}  // namespace host::sdl
