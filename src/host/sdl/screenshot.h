// Screenshots: the picture as shown (320 x 200, or the text screen at 8 x 16 per character)
// as PNG files named zolk0001.png, zolk0002.png, ... in a directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/frame_image.h"

namespace host::sdl {

// The next free name: one past the highest number already used there.
std::filesystem::path next_screenshot_path(const std::filesystem::path& dir);

// Writes `image` under the next free name; the path, or nothing with *error set.
std::optional<std::filesystem::path> save_screenshot(const Image& image,
                                                     const std::filesystem::path& dir,
                                                     std::string* error);

}  // namespace host::sdl
