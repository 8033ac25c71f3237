// An animated PNG (APNG) of true-colour pictures of one size, each shown for a whole number
// of retraces, looping forever. Every picture is stored whole (8-bit RGB), so any viewer that
// shows APNG shows the exact colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ApngPicture {
  std::vector<uint32_t> rgb;  // width x height, 0x00RRGGBB
  uint32_t retraces = 1;      // how long it is shown, at 70.086 retraces a second
};

// The file's bytes.
std::vector<uint8_t> encode_apng(int width, int height, const std::vector<ApngPicture>& pictures);

}  // namespace tools
