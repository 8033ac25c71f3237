// Where the encoders come from when a recording is made: the module zolk-video.so, loaded the
// first time it is asked for. The Windows build has no such module (no libav for it here).
#pragma once

#include <string>

#include "host/video/encoder.h"

namespace host::video {

// The module's entry point, or nullptr with *error saying why.
OpenEncoderFn load_encoder_module(std::string* error);
// False where this build has no encoders at all (the Windows one): MP4 and MKV are refused.
bool encoders_in_this_build();

}  // namespace host::video
