// DOS path names as a caller writes them, turned into drive and 8.3 components: upper case,
// names cut to 8 characters and extensions to 3, both / and \ as separators, "." and ".."
// resolved (".." at the root stays at the root). Purely lexical: nothing here touches a disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos_path {

inline constexpr size_t kMaxCanonicalChars = 127;  // function 60h's buffer is 128 bytes

// The 8.3 form of one component a DOS caller typed; nullopt when it cannot name a file.
std::optional<std::string> from_caller(std::string_view component);
// The 8.3 form of a host directory entry, nullopt when the host name is not a valid 8.3 name
// (such entries are invisible to DOS).
std::optional<std::string> from_host(std::string_view host_name);

struct Resolved {
  uint16_t error = 0;  // 0, or DOS error 3 (path not found) for a malformed path
  char drive = 'C';
  std::vector<std::string> parts;  // from the root down
};

// Resolves path against the current directory `cwd` of drive C: (other drives start at their
// root). A trailing separator is ignored.
Resolved resolve(std::string_view path, const std::vector<std::string>& cwd);

// "C:\A\B", or "C:\" for the root.
std::string to_string(char drive, const std::vector<std::string>& parts);
// "A\B" as function 47h reports it: no drive, no leading backslash.
std::string to_relative_string(const std::vector<std::string>& parts);

}  // namespace pc::dos_path
