#include "host/video/encoder_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host::video {

namespace {

// The module's place: lib/zolk/video beside the folder that holds the running program (bin/
// when installed, src/ in the build folder, whose lib/zolk/video the build fills). A folder of
// its own below lib/zolk, so the package needs no ldconfig run for it.
std::filesystem::path module_path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().parent_path() / "lib" / "zolk" / "video" / "zolk-video.so";
}

struct Module {
  OpenEncoderFn open = nullptr;
  std::string error;
};

const Module& module() {
  static const Module m = [] {
    Module out;
    const std::filesystem::path path = module_path();
    if (path.empty()) {
      out.error = "cannot find the program's own folder (/proc/self/exe)";
      return out;
    }
    // Kept open for the rest of the process: encoders may be made again.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      out.error = why ? why : ("cannot load " + path.string());
      return out;
    }
    out.open = reinterpret_cast<OpenEncoderFn>(::dlsym(handle, kOpenEncoderSymbol));
    if (!out.open) out.error = path.string() + " is from another build (no " + kOpenEncoderSymbol + ")";
    return out;
  }();
  return m;
}

}  // namespace

OpenEncoderFn load_encoder_module(std::string* error) {
  const Module& m = module();
  if (!m.open) *error = m.error;
  return m.open;
}

bool encoders_in_this_build() { return true; }

}  // namespace host::video
