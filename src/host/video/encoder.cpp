#include "host/video/encoder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "host/video/encoder_module.h"

namespace host::video {

namespace {

OpenEncoderFn g_linked = nullptr;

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
    std::string why;
    open = load_encoder_module(&why);
    if (!open) throw VideoError("video recording not available: " + why);
  }
  char error[512] = {};
  Encoder* e = open(path.c_str(), &settings, shown.c_str(), error, sizeof error);
  if (!e) throw VideoError(error[0] ? error : "setting up '" + (shown.empty() ? path : shown) + "' failed");
  return std::unique_ptr<Encoder>(e);
}

}  // namespace host::video
