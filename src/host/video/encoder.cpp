#include "host/video/encoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace host::video {

namespace {

OpenEncoderFn g_linked = nullptr;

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

void use_linked_encoders(OpenEncoderFn open) { g_linked = open; }

int encoder_threads(int width, int height, unsigned cores) {
  // Four threads for 960 x 720, growing with the square root of the picture's area (about seven
  // for 1080p), between two and twelve and never more than the cores.
  const double area = static_cast<double>(width) * height / (960.0 * 720.0);
  const int wanted = std::clamp(static_cast<int>(std::lround(4 * std::sqrt(area))), 2, 12);
  return std::max(1, std::min(wanted, static_cast<int>(cores)));
}

std::unique_ptr<Encoder> open_encoder(const std::string& path, const EncoderSettings& settings,
                                      const std::string& shown) {
  OpenEncoderFn open = g_linked;
  if (!open) {
    const Module& m = module();
    if (!m.open) throw VideoError("video recording not available: " + m.error);
    open = m.open;
  }
  char error[512] = {};
  Encoder* e = open(path.c_str(), &settings, shown.c_str(), error, sizeof error);
  if (!e) throw VideoError(error[0] ? error : "setting up '" + (shown.empty() ? path : shown) + "' failed");
  return std::unique_ptr<Encoder>(e);
}

}  // namespace host::video
