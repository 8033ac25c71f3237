// The window's settings: the input is a zolk.conf file, then (after the first NUL byte) a
// user-dirs.dirs file. parse_settings takes the whole or refuses it naming a line; the
// screenshot folder found through user-dirs.dirs is a path, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/sdl/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = fuzz::scratch_dir("settings");
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::string_view conf = all.substr(0, nul);
  const std::string_view dirs = nul == std::string_view::npos ? std::string_view{} : all.substr(nul + 1);
  const host::sdl::Environment env = [](const char* name) -> const char* {
    if (std::strcmp(name, "HOME") == 0) return "/home/ada";
    if (std::strcmp(name, "XDG_CONFIG_HOME") == 0) return dir.c_str();
    return nullptr;
  };
  host::sdl::Settings s;
  std::string error;
  if (!host::sdl::parse_settings(conf, env, &s, &error) && error.rfind("line ", 0) != 0)
    fuzz::fail("a refusal that names no line: " + error);
  if (s.scale && (*s.scale < 1 || *s.scale > 16)) fuzz::fail("scale out of range");
  if (s.volume && (*s.volume < 0 || *s.volume > 100)) fuzz::fail("volume out of range");
  fuzz::write_file(dir / "user-dirs.dirs", reinterpret_cast<const uint8_t*>(dirs.data()), dirs.size());
  if (host::sdl::default_capture_dir(env).empty()) fuzz::fail("no screenshot folder");
  return 0;
}
