// Windows files opened one name at a time below a directory handle, as openat does natively:
// the name is looked up in that directory (NtCreateFile with a root handle), never through a
// path that could be swapped in between, and a link or junction at it is opened as itself.
// Handles wrap into C run-time descriptors, so the code above keeps working with ints.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win {

enum class Kind { File, Directory, Any };

// `name` (one component) below the directory `dir`, or a whole path when dir is nullptr, opened
// without following a link there. `create`: a new file (fails if it exists), or a directory
// opened and made when missing. INVALID_HANDLE_VALUE on failure, with *error set (a Win32 code).
HANDLE open_beneath(HANDLE dir, const std::wstring& name, ACCESS_MASK access, Kind kind, bool create,
                    DWORD* error);
// A link or junction (a reparse point that stands for another name).
bool is_link(HANDLE h);
bool is_directory(HANDLE h);
// True when `entry`, opened as `name` below `parent`, is a link or junction, or really lies
// elsewhere than parent\name (a link the system followed by itself, as wine does with Unix links).
bool reached_through_link(HANDLE parent, const std::wstring& name, HANDLE entry);
// Where the handle's file really is ("\\?\C:\games\zolk"), resolved by the system; empty on failure.
std::wstring final_path(HANDLE h);
// True when `path` is `root` or below it (letters compared without case, as Windows does).
bool is_within(const std::wstring& path, const std::wstring& root);
// The target a link or junction names: its substitute name, and whether it is relative to the
// link's folder. False when the reparse data cannot be read.
bool link_target(HANDLE h, std::wstring* target, bool* relative);
// The names in the directory `dir` ("." and ".." left out).
std::vector<std::wstring> list_names(HANDLE dir);
// Removes `name` below `dir`; true on success.
bool remove_beneath(HANDLE dir, const std::wstring& name);
// Renames `from` to `to`, both below `dir`; false with *error when `to` exists and !replace.
bool rename_beneath(HANDLE dir, const std::wstring& from, const std::wstring& to, bool replace, DWORD* error);

// A C run-time descriptor owning `h` (closed with close()), or -1 (h closed).
int descriptor_of(HANDLE h, int flags);
HANDLE handle_of(int fd);

// The message for a Win32 error code, in English words where the system has them.
std::string message_of(DWORD error);

}  // namespace platform::win
