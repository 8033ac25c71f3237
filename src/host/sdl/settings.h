// The window's settings: the file $XDG_CONFIG_HOME/zolk/zolk.conf (~/.config/zolk/zolk.conf
// without it; on Windows AppData\zolk\zolk.conf) of `key = value` lines, then the command
// line's options over it.
//
//   scale = 3             window of 320 x 240 times 3 (1..16)
//   fullscreen = yes      yes/no, on/off, true/false, 1/0
//   volume = 70           0..100
//   capture-dir = ~/shots screenshots go there (~/ is the home folder)
//   mute = no
//
// Blank lines and lines starting with '#' are left out; anything else that is not a known key
// with a fitting value is an error naming the line.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host::sdl {

struct Settings {
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  std::optional<int> volume;
  std::optional<std::filesystem::path> capture_dir;
  std::optional<bool> mute;
};

// The settings of `over` where it has them, else those of `base`.
Settings merged(const Settings& base, const Settings& over);

// A whole number lo..hi written in decimal, or nothing.
std::optional<int> parse_whole(std::string_view text, int lo, int hi);
std::optional<bool> parse_switch(std::string_view text);

// The environment: a variable's value, or nullptr (getenv by default; tests give their own).
using Environment = std::function<const char*(const char*)>;
Environment process_environment();

// The lines of a settings file; false with *error = "line N: what is wrong".
bool parse_settings(std::string_view text, const Environment& env, Settings* out, std::string* error);

// Where the settings file is (it need not exist).
std::filesystem::path settings_path(const Environment& env);
// Reads the settings file when there is one; false with *error naming the file and line.
bool load_settings(const std::filesystem::path& path, const Environment& env, Settings* out,
                   std::string* error);

// Where screenshots go by default: $XDG_PICTURES_DIR/zolk (from the environment or from
// user-dirs.dirs), else ~/Pictures/zolk; on Windows the Pictures folder's zolk.
std::filesystem::path default_capture_dir(const Environment& env);

// "~/x" and "$HOME/x" with the home folder put in.
std::filesystem::path expand_home(std::string_view path, const Environment& env);

}  // namespace host::sdl
