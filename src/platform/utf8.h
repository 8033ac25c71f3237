// Host names are UTF-8 strings on every system. A std::filesystem::path made from a plain
// std::string takes its bytes as they are, which on Windows is not UTF-8, so paths and names
// cross between the two only through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);
// With '/' between the names on every system ("introgra/v2intro1.ani").
std::string generic_utf8_of(const std::filesystem::path& path);

#if defined(_WIN32)
std::wstring wide_from_utf8(std::string_view utf8);
std::string utf8_from_wide(std::wstring_view wide);
#endif

}  // namespace platform
