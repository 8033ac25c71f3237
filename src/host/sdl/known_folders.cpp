/*
 * Answers nothing for both folders, leaving the choice to the caller.
 */
#include "host/sdl/known_folders.h"

namespace host::sdl {

std::optional<std::filesystem::path> known_settings_folder() { return std::nullopt; }
std::optional<std::filesystem::path> known_pictures_folder() { return std::nullopt; }

}  // namespace host::sdl
