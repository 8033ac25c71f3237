// A recording of a headless run as a video file, fed by the run's frame and sound sinks as it
// goes (nothing of the run is gathered): .mp4 gets every retrace as one picture at the retrace
// rate and the mixer's sound at 48 000 Hz; .gif every second retrace. The file is written
// under a temporary name and put in place by finish().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/headless/headless_run.h"
#include "host/retrace_rate.h"
#include "host/video/encoder.h"
#include "host/video/gif_writer.h"
#include "host/video/indexed_frame.h"
#include "media/host_file.h"

namespace host::video {

enum class VideoKind { Mp4, Gif };

// The kind a file name asks for (by its extension, in any case), or nothing.
std::optional<VideoKind> video_kind(const std::string& path);

inline constexpr uint32_t kVideoAudioRateHz = 48000;
inline constexpr int kGifRetracesPerImage = 2;
// How long a key wait without a scripted key lasts in a recording: 3 seconds.
inline constexpr uint64_t kKeyWaitRetraces = 210;

struct VideoOptions {
  std::string path;
  int width = 0, height = 0;  // 0: the kind's default (960 x 720 for MP4, 640 x 480 for GIF)
  EncoderSettings mp4;        // its size, rate and threads are set from the above
};

class VideoRecorder {
 public:
  // Checks the name and size and creates the output; throws VideoError or
  // media::OutputFileError before any run has started.
  explicit VideoRecorder(VideoOptions options);
  ~VideoRecorder();

  // Sets the run up to feed the recording (every frame, the sound at 48 000 Hz for MP4), and
  // answers a key wait without a scripted key after 3 seconds instead of at once.
  void attach(HeadlessOptions& run);
  void on_frame(const pc::Frame& frame);
  void on_sound(const int16_t* interleaved, size_t frames);
  // Completes the file, its last picture being retrace `last_retrace`'s, and puts it in place.
  // The video begins with the first frame it was given (a run's first, or where --from put it).
  void finish(uint64_t last_retrace);

  VideoKind kind() const { return kind_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint64_t retraces_seen() const { return retraces_ ? retraces_ - first_retrace_ + 1 : 0; }
  // Seconds recorded so far (the length of the file once finished).
  double length_s() const;
  const std::string& path() const { return options_.path; }

 private:
  VideoOptions options_;
  VideoKind kind_;
  int width_, height_;
  media::OutputFile file_;
  std::unique_ptr<Encoder> mp4_;
  std::unique_ptr<GifWriter> gif_;
  std::unique_ptr<YuvConverter> yuv_;
  FrameIndexer indexer_;
  IndexedFrame indexed_;
  pc::Frame last_;
  bool have_last_ = false;
  uint64_t first_retrace_ = 1;                // the first frame's retrace
  uint64_t retraces_ = 0, sound_frames_ = 0;  // retraces_: the last frame's retrace
  bool finished_ = false;
};

}  // namespace host::video
