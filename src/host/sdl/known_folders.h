// The system's own folders for settings and pictures, where it has them (Windows: AppData
// and Pictures); elsewhere nothing, and the XDG rules of settings.h apply.
#pragma once

#include <filesystem>
#include <optional>

namespace host::sdl {

std::optional<std::filesystem::path> known_settings_folder();
std::optional<std::filesystem::path> known_pictures_folder();

}  // namespace host::sdl
