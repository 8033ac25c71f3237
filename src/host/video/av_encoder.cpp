/*
 * Encodes pictures and stereo sound into one file through the libav libraries: FFV1 and FLAC in
 * Matroska, or H.264 and AAC in MP4. The caller fills the planes from picture() and then calls
 * push_picture(), while push_sound() gathers samples until a whole encoder frame is ready. Both go
 * through send(), which hands the frame to its codec and lets drain() write the finished packets
 * to the shared muxer. finish() must come last: it flushes both codecs and completes the file.
 * Failures travel as VideoError, except out of open_av_encoder, which reports them as text.
 */
#include "host/video/av_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace host::video {

namespace {

std::string av_message(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// libav calls report failure as a negative number; zero and positive results pass.
void check(int err, const std::string& doing) {
  if (err < 0) throw VideoError(doing + ": " + av_message(err));
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// FLAC's frames: the encoder's usual block size.
constexpr int kFlacFrameSamples = 4608;

// The smart pointers own the codecs, frames and packet, while format_ is a plain pointer released
// by the destructor. The streams belong to format_ and must not be freed separately.
class AvEncoder final : public Encoder {
 public:
  AvEncoder(const std::string& path, const EncoderSettings& settings, const std::string& shown);
  ~AvEncoder() override;
  YuvPlanes picture() override;
  void push_picture() override;
  void push_sound(const int16_t* interleaved, size_t frames) override;
  void finish() override;
  uint64_t pictures() const override { return static_cast<uint64_t>(next_picture_); }

 private:
  void open_video(const EncoderSettings& settings);
  void open_audio(const EncoderSettings& settings);
  void drain(AVCodecContext* codec, AVStream* stream);
  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  void send_sound();

  std::string path_;
  bool mkv_;
  AVFormatContext* format_ = nullptr;
  bool io_open_ = false, finished_ = false;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> video_, audio_;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  std::unique_ptr<AVFrame, FrameDeleter> picture_, sound_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  int64_t next_picture_ = 0, next_sample_ = 0;
  int sound_fill_ = 0;  // samples in `sound_` waiting for a whole encoder frame
};

// Takes packets until the codec wants more input (EAGAIN) or has been fully flushed (EOF). One
// frame may yield no packet or several, since a codec may hold pictures back.
void AvEncoder::drain(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    int err = avcodec_receive_packet(codec, packet_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
    check(err, "encoding '" + path_ + "'");
    // The muxer may choose another time base for the stream when the header is written, so the
    // codec's timestamps have to be converted before writing.
    av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves packet_ blank, ready for the next round.
    check(av_interleaved_write_frame(format_, packet_.get()), "writing '" + path_ + "'");
  }
}

// A null frame tells the codec that no more input follows. Draining after each send makes room, so
// the next send is not turned away for waiting output.
void AvEncoder::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  check(avcodec_send_frame(codec, frame), "encoding '" + path_ + "'");
  drain(codec, stream);
}

void AvEncoder::send_sound() {
  // Shorter than the codec's frame size only for the last frame, sent from finish(); a short frame
  // earlier would break the codec's fixed framing.
  sound_->nb_samples = sound_fill_;
  // The time base is one sample, so timestamps are running sample counts: with frames of 4608 they
  // go 0, 4608, 9216.
  sound_->pts = next_sample_;
  next_sample_ += sound_fill_;
  send(audio_.get(), audio_stream_, sound_.get());
  sound_fill_ = 0;
}

void AvEncoder::open_video(const EncoderSettings& settings) {
  const AVCodec* codec =
      mkv_ ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
  if (!codec)
    throw VideoError(mkv_ ? "this libavcodec has no FFV1 encoder" : "this libavcodec has no libx264 encoder");
  video_.reset(avcodec_alloc_context3(codec));
  if (!video_) throw VideoError("out of memory");
  AVCodecContext* v = video_.get();
  v->width = settings.width;
  v->height = settings.height;
  // The inverse of the frame rate, so that a picture's timestamp is simply its index.
  v->time_base = AVRational{settings.frame_rate_den, settings.frame_rate_num};
  v->framerate = AVRational{settings.frame_rate_num, settings.frame_rate_den};
  v->sample_aspect_ratio = AVRational{1, 1};
  // Zero lets libavcodec choose the thread count; negative settings are treated the same.
  v->thread_count = std::max(settings.threads, 0);
  // Some containers keep codec headers in the file header rather than in the stream. The flag must
  // be set before the codec is opened.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (mkv_) {
    // Lossless RGB: the file decodes to exactly the pictures given. Version 3 codes slices
    // independently, so they go to the threads; every picture is a key frame, for editors.
    v->pix_fmt = AV_PIX_FMT_BGR0;
    v->gop_size = 1;
    v->level = 3;
    v->thread_type = FF_THREAD_SLICE;
    // FFV1 cuts a picture into a grid of slices; a slice or two per thread.
    int slices = 4;
    // Picks the largest listed grid within twice the thread count: 8 threads give 16 slices, 6
    // give 12, and 0 or 1 give 4.
    for (int n : {4, 6, 9, 12, 16, 24})
      if (n <= 2 * std::max(v->thread_count, 2)) slices = n;
    av_dict_set_int(&options, "slices", slices, 0);
    av_dict_set_int(&options, "slicecrc", 1, 0);
    v->color_range = AVCOL_RANGE_JPEG;
  } else {
    // These fields only label the stream and convert nothing: the caller's planes must already be
    // BT.709 in limited range. With 4:2:0 chroma, libx264 needs an even width and height.
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    av_dict_set(&options, "preset", settings.preset, 0);
    av_dict_set(&options, "tune", settings.tune, 0);
    av_dict_set_int(&options, "crf", settings.crf, 0);
  }
  const int err = avcodec_open2(v, codec, &options);
  // Freed before the check, because a throw would leak the options that the codec left in the
  // dictionary.
  av_dict_free(&options);
  check(err, mkv_ ? "opening the FFV1 encoder" : "opening the H.264 encoder");
}

void AvEncoder::open_audio(const EncoderSettings& settings) {
  const AVCodec* codec = avcodec_find_encoder(mkv_ ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!codec)
    throw VideoError(mkv_ ? "this libavcodec has no FLAC encoder" : "this libavcodec has no AAC encoder");
  audio_.reset(avcodec_alloc_context3(codec));
  if (!audio_) throw VideoError("out of memory");
  AVCodecContext* a = audio_.get();
  a->sample_rate = static_cast<int>(settings.audio_rate_hz);
  av_channel_layout_default(&a->ch_layout, 2);
  a->time_base = AVRational{1, a->sample_rate};
  if (mkv_) {
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->frame_size = kFlacFrameSamples;
  } else {
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->bit_rate = settings.audio_bit_rate;
    a->profile = FF_PROFILE_AAC_LOW;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(a, codec, nullptr), mkv_ ? "opening the FLAC encoder" : "opening the AAC encoder");
  // A codec that accepts any frame length may report 0. push_sound needs a positive size, or its
  // loop would never advance.
  if (a->frame_size <= 0) a->frame_size = kFlacFrameSamples;
}

// The order matters: open_video and open_audio read the container's flags from format_, the
// streams copy parameters that are complete only after the codecs open, and the sound buffer needs
// the codec's frame size. path_ serves messages only; the file is opened under path.
AvEncoder::AvEncoder(const std::string& path, const EncoderSettings& settings, const std::string& shown)
    : path_(shown.empty() ? path : shown), mkv_(settings.container == Container::Mkv) {
  // The encoders' statistics and notes are not for the user; errors still are.
  av_log_set_level(AV_LOG_ERROR);
  check(avformat_alloc_output_context2(&format_, nullptr, mkv_ ? "matroska" : "mp4", path.c_str()),
        "setting up '" + path_ + "'");
  open_video(settings);
  open_audio(settings);
  AVCodecContext* v = video_.get();
  AVCodecContext* a = audio_.get();

  video_stream_ = avformat_new_stream(format_, nullptr);
  audio_stream_ = avformat_new_stream(format_, nullptr);
  if (!video_stream_ || !audio_stream_) throw VideoError("out of memory");
  check(avcodec_parameters_from_context(video_stream_->codecpar, v), "setting up the video stream");
  check(avcodec_parameters_from_context(audio_stream_->codecpar, a), "setting up the sound stream");
  video_stream_->time_base = v->time_base;
  video_stream_->avg_frame_rate = v->framerate;
  video_stream_->r_frame_rate = v->framerate;
  audio_stream_->time_base = a->time_base;

  picture_.reset(av_frame_alloc());
  sound_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!picture_ || !sound_ || !packet_) throw VideoError("out of memory");
  picture_->format = v->pix_fmt;
  picture_->width = v->width;
  picture_->height = v->height;
  check(av_frame_get_buffer(picture_.get(), 0), "allocating a picture");
  sound_->format = a->sample_fmt;
  sound_->sample_rate = a->sample_rate;
  sound_->nb_samples = a->frame_size;
  check(av_channel_layout_copy(&sound_->ch_layout, &a->ch_layout), "setting up the sound");
  check(av_frame_get_buffer(sound_.get(), 0), "allocating sound");

  check(avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create '" + path_ + "'");
  io_open_ = true;
  AVDictionary* mux_options = nullptr;
  // Moves the MP4 index to the front when the trailer is written, so playback can start before the
  // whole file has arrived.
  if (!mkv_) av_dict_set(&mux_options, "movflags", "+faststart", 0);
  const int err = avformat_write_header(format_, &mux_options);
  av_dict_free(&mux_options);
  check(err, "writing '" + path_ + "'");
}

AvEncoder::~AvEncoder() {
  if (format_) {
    // Still open only if finish() did not get as far as closing it; no trailer is written here.
    if (io_open_) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

YuvPlanes AvEncoder::picture() {
  AVFrame* f = picture_.get();
  // The codec may still hold the previous picture's buffer, in which case this allocates a new
  // one. Plane pointers can therefore change, so call picture() for each picture instead of
  // keeping them. In Matroska only the first plane is used.
  check(av_frame_make_writable(f), "allocating a picture");
  return {{f->data[0], f->data[1], f->data[2]}, {f->linesize[0], f->linesize[1], f->linesize[2]}};
}

void AvEncoder::push_picture() {
  picture_->pts = next_picture_++;
  send(video_.get(), video_stream_, picture_.get());
}

void AvEncoder::push_sound(const int16_t* interleaved, size_t frames) {
  const int frame_size = audio_->frame_size;
  while (frames > 0) {
    check(av_frame_make_writable(sound_.get()), "allocating sound");
    // Takes what still fits. With a frame size of 1024, 1000 samples waiting and 100 arriving, 24
    // complete the frame and 76 start the next.
    const int n = static_cast<int>(std::min<size_t>(frames, static_cast<size_t>(frame_size - sound_fill_)));
    if (mkv_) {
      std::memcpy(reinterpret_cast<int16_t*>(sound_->data[0]) + 2 * sound_fill_, interleaved,
                  static_cast<size_t>(n) * 2 * sizeof(int16_t));
    } else {
      // AAC takes each channel in its own plane as floats; dividing by 32768 maps -32768 to
      // exactly -1.
      auto* left = reinterpret_cast<float*>(sound_->data[0]);
      auto* right = reinterpret_cast<float*>(sound_->data[1]);
      for (int i = 0; i < n; ++i) {
        left[sound_fill_ + i] = static_cast<float>(interleaved[2 * i]) * (1.0f / 32768.0f);
        right[sound_fill_ + i] = static_cast<float>(interleaved[2 * i + 1]) * (1.0f / 32768.0f);
      }
    }
    sound_fill_ += n;
    interleaved += 2 * n;
    frames -= static_cast<size_t>(n);
    if (sound_fill_ == frame_size) send_sound();
  }
}

void AvEncoder::finish() {
  if (finished_) return;
  // Set first, so a second call does nothing even if this one throws.
  finished_ = true;
  if (sound_fill_ > 0) send_sound();
  // Both codecs must be flushed before the trailer, since their last packets belong ahead of it.
  send(video_.get(), video_stream_, nullptr);
  send(audio_.get(), audio_stream_, nullptr);
  check(av_write_trailer(format_), "writing '" + path_ + "'");
  // Cleared before closing, so the destructor does not close the file again if this fails.
  io_open_ = false;
  check(avio_closep(&format_->pb), "writing '" + path_ + "'");
}

}  // namespace

// The caller owns the returned encoder. On failure the result is null and error holds the message,
// cut to error_size. shown may be empty but not null.
Encoder* open_av_encoder(const char* path, const EncoderSettings* settings, const char* shown, char* error,
                         size_t error_size) {
  try {
    return new AvEncoder(path, *settings, shown);
  } catch (const std::exception& e) {
    std::snprintf(error, error_size, "%s", e.what());
  } catch (...) {
    std::snprintf(error, error_size, "setting up '%s' failed", *shown ? shown : path);
  }
  return nullptr;
}

}  // namespace host::video
