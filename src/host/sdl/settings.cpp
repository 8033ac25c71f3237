/*
 * Reads the window's settings from text and works out the folders for the settings file and the
 * screenshots. load_settings reads the file, parse_settings turns its lines into a Settings, and
 * merged lays one set over another, an empty optional meaning "not set". The folder functions try
 * the platform's known folder first, then environment variables, then a default under the home
 * folder.
 */
#include "host/sdl/settings.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/sdl/known_folders.h"
#include "media/host_file.h"
#include "platform/utf8.h"

namespace host::sdl {

namespace {

// The result is a view into the caller's text and lives no longer than that text. A '\r' is taken
// off the end too, so lines ending in CRLF read the same.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A settings file's text: only a regular file of at most 1 MiB is read, so that a FIFO or a
// device put there cannot hold the window up before it opens. False with *error when it cannot.
bool read_small_file(const std::filesystem::path& path, std::string* text, std::string* error) {
  try {
    const std::vector<uint8_t> bytes = media::read_input_file(platform::utf8_of(path), 1 << 20);
    text->assign(bytes.begin(), bytes.end());
    return true;
  } catch (const media::FileError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// An unset or empty HOME gives ".", so paths built on it are then relative to the current
// directory.
std::filesystem::path home(const Environment& env) {
  const char* h = env("HOME");
  return h && *h ? std::filesystem::path(h) : std::filesystem::path(".");
}

std::filesystem::path config_home(const Environment& env) {
  const char* c = env("XDG_CONFIG_HOME");
  // A relative value is passed over, as if the variable were unset.
  if (c && *c == '/') return c;
  return home(env) / ".config";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user-dirs.dirs file, or nothing.
std::optional<std::filesystem::path> user_dirs_pictures(const Environment& env) {
  std::string text;
  if (!read_small_file(config_home(env) / "user-dirs.dirs", &text, nullptr)) return std::nullopt;
  const std::string key = "XDG_PICTURES_DIR=";
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    std::string_view l = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (l.substr(0, key.size()) != key) continue;
    l.remove_prefix(key.size());
    // Quotes come off only as a pair; "$HOME/Pictures" in quotes becomes $HOME/Pictures, which
    // expand_home then resolves.
    if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
    // The first line with the key decides: an empty value ends the search.
    if (l.empty()) return std::nullopt;
    return expand_home(l, env);
  }
  return std::nullopt;
}

}  // namespace

// What counts is whether the optional holds a value, not the value itself: a volume of 0 or a mute
// of false in `over` still replaces the one in `base`.
Settings merged(const Settings& base, const Settings& over) {
  Settings s = base;
  if (over.scale) s.scale = over.scale;
  if (over.fullscreen) s.fullscreen = over.fullscreen;
  if (over.volume) s.volume = over.volume;
  if (over.capture_dir) s.capture_dir = over.capture_dir;
  if (over.mute) s.mute = over.mute;
  return s;
}

std::optional<int> parse_whole(std::string_view text, int lo, int hi) {
  // At most six digits keep n at 999999 or below, so it cannot overflow an int before the range
  // check. Signs and spaces are refused, leading zeros are not: "007" gives 7.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<bool> parse_switch(std::string_view text) {
  for (const char* yes : {"yes", "on", "true", "1"})
    if (text == yes) return true;
  for (const char* no : {"no", "off", "false", "0"})
    if (text == no) return false;
  return std::nullopt;
}

Environment process_environment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

// The prefix is replaced only when it stands alone or before a slash; "~x/y" and "$HOMEx" come
// back unchanged.
std::filesystem::path expand_home(std::string_view path, const Environment& env) {
  if (path == "~" || path == "$HOME") return home(env);
  if (path.substr(0, 2) == "~/") return home(env) / std::string(path.substr(2));
  if (path.substr(0, 6) == "$HOME/") return home(env) / std::string(path.substr(6));
  return std::string(path);
}

// Fills a local Settings and copies it to *out only after the last line, so a failure leaves *out
// as it was, and success replaces all of it, unset fields included. When a key is given twice, the
// later value stays.
bool parse_settings(std::string_view text, const Environment& env, Settings* out, std::string* error) {
  Settings s;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    auto fail = [&](const std::string& what) {
      if (error) *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (line.empty() || line.front() == '#') continue;
    // The split is at the first '=', so a folder name may hold one: "capture-dir = a=b" gives
    // "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("not 'key = value'");
    const std::string key(trimmed(line.substr(0, eq)));
    const std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "scale") {
      if (!(s.scale = parse_whole(value, 1, 16))) return fail("scale wants a whole number 1..16");
    } else if (key == "volume") {
      if (!(s.volume = parse_whole(value, 0, 100))) return fail("volume wants a whole number 0..100");
    } else if (key == "fullscreen") {
      if (!(s.fullscreen = parse_switch(value))) return fail("fullscreen wants yes or no");
    } else if (key == "mute") {
      if (!(s.mute = parse_switch(value))) return fail("mute wants yes or no");
    } else if (key == "capture-dir") {
      if (value.empty()) return fail("capture-dir wants a folder");
      s.capture_dir = expand_home(value, env);
    } else {
      return fail("unknown setting '" + key + "' (known: scale, fullscreen, volume, capture-dir, mute)");
    }
  }
  *out = s;
  return true;
}

std::filesystem::path settings_path(const Environment& env) {
  if (auto folder = known_settings_folder()) return *folder / "zolk" / "zolk.conf";
  return config_home(env) / "zolk" / "zolk.conf";
}

bool load_settings(const std::filesystem::path& path, const Environment& env, Settings* out,
                   std::string* error) {
  std::error_code ec;
  // Having no file is not an error: *out keeps what it held.
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text;
  if (!read_small_file(path, &text, error)) return false;
  std::string why;
  if (!parse_settings(text, env, out, &why)) {
    if (error) *error = platform::utf8_of(path) + ", " + why;
    return false;
  }
  return true;
}

std::filesystem::path default_capture_dir(const Environment& env) {
  if (auto pictures = known_pictures_folder()) return *pictures / "zolk";
  const char* pictures = env("XDG_PICTURES_DIR");
  if (pictures && *pictures) return expand_home(pictures, env) / "zolk";
  if (auto from_file = user_dirs_pictures(env)) return *from_file / "zolk";
  return home(env) / "Pictures" / "zolk";
}

}  // namespace host::sdl
