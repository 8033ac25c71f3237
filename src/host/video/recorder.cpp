#include "host/video/recorder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/frame_image.h"

namespace host::video {

namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

VideoKind kind_of(const std::string& path) {
  if (auto k = video_kind(path)) return *k;
  throw VideoError("'" + path + "' is neither .mp4 nor .gif; the extension picks the kind of video");
}

double retraces_to_s(uint64_t retraces) {
  return static_cast<double>(retraces) * kRetraceRateDen / kRetraceRateNum;
}

}  // namespace

std::optional<VideoKind> video_kind(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".mp4") return VideoKind::Mp4;
  if (ext == ".gif") return VideoKind::Gif;
  return std::nullopt;
}

VideoRecorder::VideoRecorder(VideoOptions options)
    : options_(std::move(options)),
      kind_(kind_of(options_.path)),
      width_(options_.width                ? options_.width
                 : kind_ == VideoKind::Mp4 ? 960
                                           : 640),
      height_(options_.height               ? options_.height
                  : kind_ == VideoKind::Mp4 ? 720
                                            : 480),
      file_(options_.path) {
  if (kind_ == VideoKind::Mp4) {
    if (width_ % 2 || height_ % 2) throw VideoError("an MP4 video needs an even width and height");
    EncoderSettings s = options_.mp4;
    s.width = width_;
    s.height = height_;
    s.frame_rate_num = kRetraceRateNum;
    s.frame_rate_den = kRetraceRateDen;
    s.audio_rate_hz = kVideoAudioRateHz;
    s.threads = encoder_threads(width_, height_, std::thread::hardware_concurrency());
    yuv_ = std::make_unique<YuvConverter>(width_, height_);
    const std::string temp = file_.temp_path();
    if (temp.empty())
      throw VideoError("'" + options_.path + "' is not a regular file; an MP4 video needs one");
    mp4_ = open_encoder(temp, s, options_.path);
  } else {
    gif_ = std::make_unique<GifWriter>(file_, width_, height_);
  }
}

VideoRecorder::~VideoRecorder() = default;

void VideoRecorder::attach(HeadlessOptions& run) {
  run.frame_sink = [this](const pc::Frame& f) { on_frame(f); };
  run.frame_sink_every = 1;
  // A message that waits for a key stays on screen long enough to be read, as a person would
  // read it before pressing one, instead of being answered at the next retrace.
  run.unscripted_enter_after_retraces =
      std::max<uint64_t>(run.unscripted_enter_after_retraces, kKeyWaitRetraces);
  if (mp4_) {
    run.machine.audio_rate_hz = kVideoAudioRateHz;
    run.audio_sink = [this](const int16_t* s, size_t n) { on_sound(s, n); };
  }
}

void VideoRecorder::on_frame(const pc::Frame& frame) {
  if (retraces_ == 0) first_retrace_ = frame.retrace;
  retraces_ = frame.retrace;
  if (gif_) {
    if ((frame.retrace - first_retrace_) % kGifRetracesPerImage != 0) return;
    indexer_.index(frame, indexed_);
    gif_->push(indexed_, retraces_to_s(frame.retrace - first_retrace_));
    return;
  }
  // A picture like the one before keeps the planes as they are.
  if (!have_last_ || !same_picture(frame, last_)) {
    indexer_.index(frame, indexed_);
    yuv_->convert(indexed_, mp4_->picture());
    last_ = frame;
    have_last_ = true;
  }
  mp4_->push_picture();
}

void VideoRecorder::on_sound(const int16_t* interleaved, size_t frames) {
  if (!mp4_) return;
  mp4_->push_sound(interleaved, frames);
  sound_frames_ += frames;
}

double VideoRecorder::length_s() const { return retraces_to_s(retraces_seen()); }

void VideoRecorder::finish(uint64_t last_retrace) {
  if (finished_) return;
  finished_ = true;
  retraces_ = std::max(retraces_, last_retrace);
  if (mp4_) {
    // Silence up to the picture's end, so both streams last as long (a run without sound
    // devices still has a sound track).
    const uint64_t wanted =
        (retraces_seen() * kRetraceRateDen * kVideoAudioRateHz + kRetraceRateNum - 1) / kRetraceRateNum;
    const std::vector<int16_t> silence(2 * 4096, 0);
    while (sound_frames_ < wanted)
      on_sound(silence.data(), static_cast<size_t>(std::min<uint64_t>(wanted - sound_frames_, 4096)));
    mp4_->finish();
  } else {
    gif_->finish(retraces_to_s(retraces_seen()));
  }
  file_.commit();
}

}  // namespace host::video
