/*
 * Turns a run's screen frames and sound into a video file. attach() hooks the recorder into the
 * run; on_frame() then feeds the GIF writer, or converts the frame into shown_ for the encoder.
 * With a chosen frame rate, Nearest repeats or drops retraces, while Blend averages them with
 * weights that total 256 per picture. The weight of the current shown_ is only counted in
 * deferred_weight_ until the picture changes or the blend completes, which saves summing an
 * unchanged picture repeatedly. finish() comes last: it fills up pictures and silence, completes
 * the video and commits the file.
 */
#include "host/video/recorder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "host/picture_rect.h"

namespace host::video {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

VideoKind kind_of(const std::string& path) {
  if (auto k = video_kind(path)) return *k;
  throw VideoError("'" + path + "' is neither .mp4, .mkv nor .gif; the extension picks the kind of video");
}

// Converting to double first keeps fractions: at a rate of 70/1, 35 retraces are 0.5 s.
double retraces_to_s(uint64_t retraces) {
  return static_cast<double>(retraces) * kRetraceRateDen / kRetraceRateNum;
}

int default_width(VideoKind k) { return k == VideoKind::Gif ? 640 : 960; }
int default_height(VideoKind k) { return k == VideoKind::Gif ? 480 : 720; }

}  // namespace

// Case does not matter, so "clip.MP4" is an MP4. A bare ".mp4" counts as a file name without
// extension and gives nullopt.
std::optional<VideoKind> video_kind(const std::string& path) {
  const std::string ext = lower(std::filesystem::path(path).extension().string());
  if (ext == ".mp4") return VideoKind::Mp4;
  if (ext == ".mkv") return VideoKind::Mkv;
  if (ext == ".gif") return VideoKind::Gif;
  return std::nullopt;
}

VideoSize parse_video_size(const std::string& text) {
  static const struct {
    const char* name;
    VideoSize size;
  } kPresets[] = {
      {"720p", {1280, 720}}, {"1080p", {1920, 1080}}, {"1440p", {2560, 1440}}, {"2160p", {3840, 2160}}};
  for (const auto& p : kPresets)
    if (lower(text) == p.name) return p.size;
  VideoSize s;
  const auto x = text.find('x');
  auto number = [&](const std::string& part, int& out) {
    // Six digits at most keep std::stoi within int. Signs and blanks fail the digit test, as does
    // the "480x2" left over from "640x480x2".
    if (part.empty() || part.size() > 6 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    out = std::stoi(part);
    return true;
  };
  if (x == std::string::npos || !number(text.substr(0, x), s.width) || !number(text.substr(x + 1), s.height))
    throw std::invalid_argument("the video size is WxH or one of 720p, 1080p, 1440p, 2160p, not '" + text +
                                "'");
  if (s.width < 16 || s.height < 16 || s.width > kMaxVideoWidth || s.height > kMaxVideoHeight)
    throw std::invalid_argument("the video size must be 16x16 .. 3840x2160, not " + text);
  return s;
}

VideoRecorder::VideoRecorder(VideoOptions options)
    : options_(std::move(options)),
      kind_(kind_of(options_.path)),
      width_(options_.width ? options_.width : default_width(kind_)),
      height_(options_.height ? options_.height : default_height(kind_)),
      file_(options_.path) {
  if (width_ < 16 || height_ < 16 || width_ > kMaxVideoWidth || height_ > kMaxVideoHeight)
    throw VideoError("a video is 16x16 .. 3840x2160, not " + std::to_string(width_) + "x" +
                     std::to_string(height_));
  if (options_.fps < 0 || options_.fps > 240)
    throw VideoError("a video's frame rate is 1 .. 240 pictures a second");
  if (kind_ == VideoKind::Gif) {
    if (options_.fps) throw VideoError("a GIF shows every second retrace; a frame rate is for MP4 and MKV");
    gif_ = std::make_unique<GifWriter>(
        [this](const uint8_t* bytes, size_t count) { file_.write(bytes, count); }, width_, height_);
    return;
  }
  const bool mkv = kind_ == VideoKind::Mkv;
  if (!mkv && (width_ % 2 || height_ % 2)) throw VideoError("an MP4 video needs an even width and height");
  // The caller's quality, speed and bit rate settings stay; container, size, rates and threads are
  // overwritten to match what the recorder delivers.
  EncoderSettings s = options_.encoder;
  s.container = mkv ? Container::Mkv : Container::Mp4;
  s.width = width_;
  s.height = height_;
  s.frame_rate_num = options_.fps ? options_.fps : kRetraceRateNum;
  s.frame_rate_den = options_.fps ? 1 : kRetraceRateDen;
  s.audio_rate_hz = kVideoAudioRateHz;
  // hardware_concurrency() may return 0 when the count is unknown; encoder_threads() still gives
  // one thread then.
  s.threads = encoder_threads(width_, height_, std::thread::hardware_concurrency());
  if (mkv) {
    shown_.planes[0].assign(static_cast<size_t>(width_) * height_ * 4, 0);
    shown_.stride = {width_ * 4, 0, 0};
  } else {
    yuv_ = std::make_unique<YuvConverter>(width_, height_);
    shown_.planes[0].assign(static_cast<size_t>(width_) * height_, 0);
    shown_.planes[1].assign(static_cast<size_t>(width_ / 2) * (height_ / 2), 0);
    shown_.planes[2].assign(shown_.planes[1].size(), 0);
    shown_.stride = {width_, width_ / 2, width_ / 2};
  }
  const std::string temp = file_.temp_path();
  if (temp.empty())
    throw VideoError("'" + options_.path + "' is not a regular file; an MP4 or MKV video needs one");
  // The encoder writes to the temporary path, while its errors name the path the user gave.
  encoder_ = open_encoder(temp, s, options_.path);
}

VideoRecorder::~VideoRecorder() = default;

// The sinks capture this, so the recorder must stay at its address and outlive the run's use of
// them. Only an encoder gets sound; a GIF leaves the audio settings alone.
void VideoRecorder::attach(HeadlessOptions& run) {
  run.frame_sink = [this](const pc::Frame& f) { on_frame(f); };
  run.frame_sink_every = 1;
  // A message that waits for a key stays on screen long enough to be read, as a person would
  // read it before pressing one, instead of being answered at the next retrace.
  run.unscripted_enter_after_retraces =
      std::max<uint64_t>(run.unscripted_enter_after_retraces, kKeyWaitRetraces);
  if (encoder_) {
    run.machine.audio_rate_hz = kVideoAudioRateHz;
    run.audio_sink = [this](const int16_t* s, size_t n) { on_sound(s, n); };
  }
}

void VideoRecorder::convert(const pc::Frame& frame, Picture& into) {
  if (yuv_) {
    indexer_.index(frame, indexed_);
    yuv_->convert(indexed_,
                  {{into.planes[0].data(), into.planes[1].data(), into.planes[2].data()},
                   {into.stride[0], into.stride[1], into.stride[2]}});
  } else {
    render_frame(frame, rgb_source_);
    const Rect area = picture_rect(width_, height_);
    auto* words = reinterpret_cast<uint32_t*>(into.planes[0].data());
    // Starts at the area's top-left word, with the full picture width as the row step: an area at
    // x 160, y 0 begins at word 160.
    rgb_scaler_.scale(rgb_source_, area.w, area.h, words + static_cast<size_t>(area.y) * width_ + area.x,
                      width_);
  }
  into.version = next_version_++;
}

// Copies row by row, since the encoder's rows may be longer than the tightly packed ones here. An
// empty plane ends the loop, so an MKV copies just its first.
void VideoRecorder::push(const Picture& picture) {
  // The encoder's planes keep the last picture: the same picture again is not copied again.
  if (held_version_ != picture.version) {
    const YuvPlanes out = encoder_->picture();
    for (int p = 0; p < 3 && !picture.planes[p].empty(); ++p) {
      const size_t rows = picture.planes[p].size() / static_cast<size_t>(picture.stride[p]);
      for (size_t y = 0; y < rows; ++y)
        std::memcpy(out.data[p] + static_cast<ptrdiff_t>(y) * out.stride[p],
                    &picture.planes[p][y * static_cast<size_t>(picture.stride[p])], picture.stride[p]);
    }
    held_version_ = picture.version;
  }
  encoder_->push_picture();
}

// Adds the planes, laid end to end in sum_, times weight. With weights totalling at most 256 a sum
// reaches 255 * 256 = 65280, which still fits 16 bits even after push_sum() adds 128 for rounding.
void VideoRecorder::add_to_sum(const Picture& picture, int weight) {
  size_t at = 0;
  for (const auto& plane : picture.planes) at += plane.size();
  if (sum_.size() != at) sum_.assign(at, 0);
  at = 0;
  const auto w = static_cast<uint16_t>(weight);
  for (const auto& plane : picture.planes) {
    uint16_t* __restrict sum = sum_.data() + at;
    const uint8_t* __restrict px = plane.data();
    for (size_t i = 0; i < plane.size(); ++i) sum[i] = static_cast<uint16_t>(sum[i] + px[i] * w);
    at += plane.size();
  }
  sum_weight_ += weight;
}

void VideoRecorder::add_deferred() {
  if (deferred_weight_ > 0) add_to_sum(shown_, deferred_weight_);
  deferred_weight_ = 0;
}

// A zero sum_weight_ means one unchanged picture filled the whole time, so it is pushed as it is,
// without summing.
void VideoRecorder::complete_blend() {
  if (sum_weight_ == 0) {
    push(shown_);
  } else {
    add_deferred();
    push_sum();
  }
  deferred_weight_ = 0;
}

// Divides by 256 with rounding, so the weights must total 256 or the picture comes out too dark.
// 200 and 100 at weight 128 each give 38400, and (38400 + 128) >> 8 is 150.
void VideoRecorder::push_sum() {
  const YuvPlanes out = encoder_->picture();
  size_t at = 0;
  for (int p = 0; p < 3 && !shown_.planes[p].empty(); ++p) {
    const size_t stride = static_cast<size_t>(shown_.stride[p]);
    const size_t rows = shown_.planes[p].size() / stride;
    for (size_t y = 0; y < rows; ++y) {
      uint8_t* dst = out.data[p] + static_cast<ptrdiff_t>(y) * out.stride[p];
      const uint16_t* src = &sum_[at + y * stride];
      for (size_t x = 0; x < stride; ++x) dst[x] = static_cast<uint8_t>((src[x] + 128) >> 8);
    }
    at += shown_.planes[p].size();
  }
  // The encoder's planes now hold a blend, not a converted picture, so push() must not take them
  // for the one it copied last.
  held_version_ = 0;
  std::fill(sum_.begin(), sum_.end(), uint16_t{0});
  sum_weight_ = 0;
  encoder_->push_picture();
}

// The share of the next picture's time, in 256ths, that lies before t: 0 up to its start, 256 from
// its end on. Callers subtract two results, so the rounding cancels and adjoining retraces total
// exactly 256.
int VideoRecorder::weight_before(uint64_t t) const {
  const uint64_t start = next_picture_ * kRetraceRateNum;
  if (t <= start) return 0;
  const uint64_t into = std::min<uint64_t>(t - start, kRetraceRateNum);
  return static_cast<int>((into * 256 + kRetraceRateNum / 2) / kRetraceRateNum);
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
  // A picture like the one before keeps its conversion.
  if (!have_last_ || !same_picture(frame, last_)) {
    // Has to come before convert(), which overwrites the picture that the deferred weight belongs
    // to.
    add_deferred();
    convert(frame, shown_);
    last_ = frame;
    have_last_ = true;
  }
  if (!options_.fps) {
    push(shown_);
    return;
  }
  // Times from the first retrace recorded, in units of 1 / (kRetraceRateNum * fps) s: a retrace lasts kRetraceRateDen * fps of
  // them, a picture kRetraceRateNum.
  const uint64_t retrace_units = static_cast<uint64_t>(kRetraceRateDen) * options_.fps;
  const uint64_t on = (frame.retrace - first_retrace_) * retrace_units, off = on + retrace_units;
  for (;;) {
    const uint64_t start = next_picture_ * kRetraceRateNum, end = start + kRetraceRateNum;
    if (start >= off) break;
    if (options_.mix == FrameMix::Nearest) {
      push(shown_);
    } else {
      // If the retrace rate were 70/1 and fps 30, a retrace would last 30 units and a picture 70:
      // the first picture gets weights 110, 109 and 37, and the third retrace goes on with 73 in
      // the next picture.
      deferred_weight_ += weight_before(std::min(end, off)) - weight_before(std::max(start, on));
      // The picture outlasts this retrace, so it stays open and next_picture_ does not advance.
      if (end > off) break;
      complete_blend();
    }
    ++next_picture_;
  }
}

void VideoRecorder::on_sound(const int16_t* interleaved, size_t frames) {
  if (!encoder_) return;
  encoder_->push_sound(interleaved, frames);
  sound_frames_ += frames;
}

double VideoRecorder::length_s() const { return retraces_to_s(retraces_seen()); }

void VideoRecorder::finish(uint64_t last_retrace) {
  if (finished_) return;
  // Set first, so a repeated call does nothing, even after an exception.
  finished_ = true;
  retraces_ = std::max(retraces_, last_retrace);
  if (gif_) {
    gif_->finish(retraces_to_s(retraces_seen()));
    file_.commit();
    return;
  }
  if (options_.fps) {
    // The pictures that start before the end show the last retrace for the rest of their time.
    const uint64_t end = retraces_seen() * kRetraceRateDen * static_cast<uint64_t>(options_.fps);
    for (; next_picture_ * kRetraceRateNum < end; ++next_picture_) {
      if (!have_last_) break;
      if (options_.mix == FrameMix::Blend) {
        // Replaces the weight counted so far, as the last picture takes all that is left: with 110
        // already summed it gets 146.
        deferred_weight_ = 256 - sum_weight_;
        complete_blend();
      } else {
        push(shown_);
      }
    }
  }
  // Silence up to the picture's end, so both streams last as long (a run without sound
  // devices still has a sound track).
  const uint64_t wanted =
      (retraces_seen() * kRetraceRateDen * kVideoAudioRateHz + kRetraceRateNum - 1) / kRetraceRateNum;
  const std::vector<int16_t> silence(2 * 4096, 0);
  // on_sound() counts what it pushes, which ends the loop; the last piece may be shorter than
  // 4096.
  while (sound_frames_ < wanted)
    on_sound(silence.data(), static_cast<size_t>(std::min<uint64_t>(wanted - sound_frames_, 4096)));
  encoder_->finish();
  // Only after the encoder has completed the temporary file; if finish() throws, nothing is
  // committed.
  file_.commit();
}

}  // namespace host::video
