// The entry point of zolk-video.so, the module that holds the libav encoders; the only symbol
// it exports.
#include "host/video/av_encoder.h"

extern "C" __attribute__((visibility("default"))) host::video::Encoder* zolk_video_open_encoder_v1(
    const char* path, const host::video::EncoderSettings* settings, const char* shown, char* error,
    size_t error_size) {
  return host::video::open_av_encoder(path, settings, shown, error, error_size);
}
