// H.264 (libx264, yuv420p, BT.709 tags) and AAC-LC stereo in an MP4 file with the index at the
// front (+faststart), through libavcodec and libavformat. One picture per call at a constant
// frame rate; sound as interleaved 16-bit stereo in any amounts.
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

struct Mp4Settings {
  int width = 960, height = 720;
  int frame_rate_num = kRetraceRateNum, frame_rate_den = kRetraceRateDen;  // pictures per second
  uint32_t audio_rate_hz = 48000;
  int audio_bit_rate = 192000;
  // x264's quality and speed: pixel art with large flat areas keeps its edges at this
  // quality, and the preset keeps a recording many times faster than real time.
  int crf = 18;
  const char* preset = "veryfast";
  const char* tune = "animation";
};

class Mp4Writer {
 public:
  // Opens `path` for writing and sets up both encoders; throws VideoError, naming the file as
  // `shown` (the path itself when empty).
  Mp4Writer(const std::string& path, const Mp4Settings& settings, const std::string& shown = {});
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // The planes of the next picture; they keep the last picture's contents.
  YuvPlanes picture();
  // Encodes the planes as the next picture.
  void push_picture();
  void push_sound(const int16_t* interleaved, size_t frames);
  // Flushes the encoders and completes the file (the index moved to the front).
  void finish();

  uint64_t pictures() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace host::video
