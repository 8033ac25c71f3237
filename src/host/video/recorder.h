// A recording of a headless run as a video file, fed by the run's frame and sound sinks as it
// goes (nothing of the run is gathered): .mp4 (H.264, AAC) and .mkv (the lossless master: FFV1
// in RGB, FLAC) get a picture per retrace at the retrace rate, or `fps` pictures a second timed
// from virtual time, and the mixer's sound at 48 000 Hz; .gif every second retrace. The file is
// written under a temporary name and put in place by finish().
//
// At `fps`, picture k covers [k / fps, (k + 1) / fps) and shows the retrace on screen at its
// start (FrameMix::Nearest) or the retraces it covers mixed by the time each is on screen in it
// (FrameMix::Blend). Memory stays bounded whatever the length: the recorder holds the picture
// of the retrace on screen and, for Blend, one sum of the picture under way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/gif_writer.h"
#include "host/headless/headless_run.h"
#include "host/indexed_frame.h"
#include "host/retrace_rate.h"
#include "host/sharp_scaler.h"
#include "host/video/encoder.h"
#include "media/host_file.h"

namespace host::video {

enum class VideoKind { Mp4, Mkv, Gif };
enum class FrameMix { Nearest, Blend };

// The kind a file name asks for (by its extension, in any case), or nothing.
std::optional<VideoKind> video_kind(const std::string& path);

inline constexpr uint32_t kVideoAudioRateHz = 48000;
inline constexpr int kGifRetracesPerImage = 2;
// How long a key wait without a scripted key lasts in a recording: 3 seconds.
inline constexpr uint64_t kKeyWaitRetraces = 210;
// The largest picture recorded (2160p): beyond it a recording's memory is out of proportion.
inline constexpr int kMaxVideoWidth = 3840, kMaxVideoHeight = 2160;

struct VideoSize {
  int width = 0, height = 0;
};
// WxH (16x16 .. 3840x2160) or a 16:9 preset: 720p, 1080p, 1440p, 2160p. Throws
// std::invalid_argument naming what is wrong.
VideoSize parse_video_size(const std::string& text);

struct VideoOptions {
  std::string path;
  int width = 0, height = 0;  // 0: the kind's default (960 x 720 for MP4 and MKV, 640 x 480 for GIF)
  int fps = 0;                // pictures a second (MP4, MKV); 0: one per retrace
  FrameMix mix = FrameMix::Nearest;
  EncoderSettings encoder;  // its size, rates and threads are set from the above
};

class VideoRecorder {
 public:
  // Checks the name and size and creates the output; throws VideoError or
  // media::OutputFileError before any run has started.
  explicit VideoRecorder(VideoOptions options);
  ~VideoRecorder();

  // Sets the run up to feed the recording (every frame, the sound at 48 000 Hz for MP4 and
  // MKV), and answers a key wait without a scripted key after 3 seconds instead of at once.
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
  uint64_t pictures() const { return encoder_ ? encoder_->pictures() : 0; }
  // Seconds recorded so far (the length of the file once finished).
  double length_s() const;
  const std::string& path() const { return options_.path; }

 private:
  // A converted picture in the encoder's layout (Y', Cb, Cr planes, or one plane of RGB words).
  struct Picture {
    std::array<std::vector<uint8_t>, 3> planes;
    std::array<int, 3> stride{};
    uint64_t version = 0;
  };
  void convert(const pc::Frame& frame, Picture& into);
  void push(const Picture& picture);
  void add_to_sum(const Picture& picture, int weight);
  void push_sum();
  void add_deferred();
  void complete_blend();
  // The weight (of 256) of the part of the picture under way before time `t` (in units of
  // 1 / (kRetraceRateNum * fps) s).
  int weight_before(uint64_t t) const;

  VideoOptions options_;
  VideoKind kind_;
  int width_, height_;
  media::OutputFile file_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<GifWriter> gif_;
  std::unique_ptr<YuvConverter> yuv_;
  SharpScaler rgb_scaler_;
  Image rgb_source_;
  FrameIndexer indexer_;
  IndexedFrame indexed_;
  pc::Frame last_;
  bool have_last_ = false;
  Picture shown_;              // the picture of the retrace on screen
  uint64_t held_version_ = 0;  // the picture the encoder's planes hold (0: none)
  uint64_t next_version_ = 1;
  // Blend: the picture under way, times 256, from sum_weight_ of its 256 parts; the shown
  // picture's part is kept aside (deferred_weight_) until the picture changes, so a picture
  // that one retrace's picture fills is pushed as it is.
  std::vector<uint16_t> sum_;
  int sum_weight_ = 0, deferred_weight_ = 0;
  uint64_t next_picture_ = 0;                 // at fps: the next picture to complete
  uint64_t first_retrace_ = 1;                // the first frame's retrace
  uint64_t retraces_ = 0, sound_frames_ = 0;  // retraces_: the last frame's retrace
  bool finished_ = false;
};

}  // namespace host::video
