// The encoders behind a recording, through libavcodec and libavformat: H.264 (libx264,
// yuv420p, BT.709 tags) and AAC-LC in an MP4 with the index at the front, or FFV1 (packed
// 8-bit RGB, lossless) and FLAC in a Matroska master. One picture per call at a constant frame
// rate; sound as interleaved 16-bit stereo in any amounts.
//
// libav and the libraries it pulls in are loaded only when a recording is made: the encoders
// live in a module of their own (lib/zolk/video/zolk-video.so beside the program's bin folder),
// opened by open_encoder(). A program that never records never loads them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/retrace_rate.h"
#include "host/video/yuv_converter.h"

namespace host::video {

struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Container : uint8_t { Mp4, Mkv };

struct EncoderSettings {
  Container container = Container::Mp4;
  int width = 960, height = 720;
  int frame_rate_num = kRetraceRateNum, frame_rate_den = kRetraceRateDen;  // pictures per second
  uint32_t audio_rate_hz = 48000;
  int audio_bit_rate = 192000;  // AAC
  // x264's quality and speed: pixel art with large flat areas keeps its edges at this
  // quality, and the preset keeps a recording many times faster than real time.
  int crf = 18;
  const char* preset = "veryfast";
  const char* tune = "animation";
  int threads = 0;  // encoder threads; 0: the encoder's own choice (encoder_threads() is ours)
};

// The picture an encoder takes: Y', Cb, Cr planes for MP4; for MKV one plane of 0x00RRGGBB
// words (data[0], stride[0] in bytes).
class Encoder {
 public:
  virtual ~Encoder() = default;
  // The planes of the next picture; they keep the last picture's contents.
  virtual YuvPlanes picture() = 0;
  // Encodes the planes as the next picture.
  virtual void push_picture() = 0;
  virtual void push_sound(const int16_t* interleaved, size_t frames) = 0;
  // Flushes the encoders and completes the file.
  virtual void finish() = 0;
  virtual uint64_t pictures() const = 0;
};

// Threads for encoding pictures of `width` x `height` on `cores` processors. x264's own choice
// (1.5 per core) spends more time keeping its frame threads in step than they gain on pictures
// this small, and holds a picture per thread; a few threads, more for larger pictures, are as
// fast or faster in half the memory (docs/performance.md).
int encoder_threads(int width, int height, unsigned cores);

// Opens `path` for writing and sets up both encoders; throws VideoError, naming the file as
// `shown` (the path itself when empty), and "video recording not available: ..." when the
// encoders' module cannot be loaded.
std::unique_ptr<Encoder> open_encoder(const std::string& path, const EncoderSettings& settings,
                                      const std::string& shown = {});

// The module's entry point, by name: fills `error` (a message) and returns nullptr on failure.
using OpenEncoderFn = Encoder* (*)(const char* path, const EncoderSettings* settings, const char* shown,
                                   char* error, size_t error_size);
inline constexpr const char* kOpenEncoderSymbol = "zolk_video_open_encoder_v1";
// Makes open_encoder() use `open` (linked in) instead of loading the module: for tests and
// benchmarks, which link the encoders directly.
void use_linked_encoders(OpenEncoderFn open);

}  // namespace host::video
