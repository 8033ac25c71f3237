/*
 * Answers each request for encoders with a null entry point and a message.
 */
#include "host/video/encoder_module.h"

namespace host::video {

OpenEncoderFn load_encoder_module(std::string* error) {
  *error = "MP4 and MKV recording is not in this build (a .gif is)";
  return nullptr;
}

bool encoders_in_this_build() { return false; }

}  // namespace host::video
