/*
 * Asks the Windows shell for the roaming application data and Pictures folders, and turns a
 * failure or an empty path into nothing.
 */
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "host/sdl/known_folders.h"

namespace host::sdl {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::filesystem::path> found;
  if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK && path && *path)
    found = std::filesystem::path(path);
  // The caller has to free the path even when the lookup failed; null is accepted.
  CoTaskMemFree(path);
  return found;
}

}  // namespace

std::optional<std::filesystem::path> known_settings_folder() { return known_folder(FOLDERID_RoamingAppData); }
std::optional<std::filesystem::path> known_pictures_folder() { return known_folder(FOLDERID_Pictures); }

}  // namespace host::sdl
