// The encoders through libav: what the module zolk-video.so exports, and what tests and
// benchmarks link directly (host/video/encoder.h describes them).
#pragma once

#include "host/video/encoder.h"

namespace host::video {

// An OpenEncoderFn.
Encoder* open_av_encoder(const char* path, const EncoderSettings* settings, const char* shown, char* error,
                         size_t error_size);

}  // namespace host::video
