/*
 * Encodes pictures and stereo sound with libx264 and AAC and interleaves both into one MP4 through
 * libavformat. The constructor sets up encoders, streams and reusable frames, then opens the file
 * and writes the header. push_picture() and push_sound() stamp frames from their own counters and
 * hand them to send(), which submits a frame and lets drain() write whatever packets come out.
 * finish() sends the last partial sound frame, flushes both encoders and writes the trailer;
 * pushes must not follow it.
 */
#include "host/video/mp4_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <vector>

namespace host::video {

namespace {

std::string av_message(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Only negative codes are failures: avformat_write_header(), for instance, may return 1 on
// success.
void check(int err, const std::string& doing) {
  if (err < 0) throw VideoError(doing + ": " + av_message(err));
}

// The libav free functions take a pointer's address and null it; here that is the parameter's own
// copy.
struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

// Releases everything if setup throws halfway: s_ exists before the constructor's body runs, so
// this destructor is called even though ~Mp4Writer() is not. Freeing the format also frees its two
// streams; encoders and frames follow through their deleters.
struct Mp4Writer::State {
  std::string path;
  AVFormatContext* format = nullptr;
  bool io_open = false, header_written = false, finished = false;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> video, audio;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  std::unique_ptr<AVFrame, FrameDeleter> picture, sound;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  int64_t next_picture = 0, next_sample = 0;
  int sound_fill = 0;  // samples in `sound` waiting for a whole encoder frame

  ~State() {
    if (format) {
      if (io_open) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Writes packets until the encoder wants more input (EAGAIN) or is fully flushed (EOF). One
  // frame sent may yield no packet or several, as the encoder can hold pictures back.
  void drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int err = avcodec_receive_packet(codec, packet.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      check(err, "encoding '" + path + "'");
      // The muxer may choose another stream time base when the header is written, so timestamps
      // are converted: tick 3 at 1/60 becomes 768 at 1/15360.
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet.get()), "writing '" + path + "'");
    }
  }

  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "encoding '" + path + "'");
    drain(codec, stream);
  }

  // Timestamps count samples, so full frames of 1024 start at 0, 1024, 2048. A shorter frame comes
  // only from finish(), as the last one.
  void send_sound() {
    sound->nb_samples = sound_fill;
    sound->pts = next_sample;
    next_sample += sound_fill;
    send(audio.get(), audio_stream, sound.get());
    sound_fill = 0;
  }
};

Mp4Writer::Mp4Writer(const std::string& path, const Mp4Settings& settings, const std::string& shown)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.path = shown.empty() ? path : shown;
  // The encoders' statistics and notes are not for the user; errors still are.
  av_log_set_level(AV_LOG_ERROR);
  check(avformat_alloc_output_context2(&s.format, nullptr, "mp4", path.c_str()),
        "setting up '" + s.path + "'");

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) throw VideoError("this libavcodec has no libx264 encoder");
  s.video.reset(avcodec_alloc_context3(h264));
  AVCodecContext* v = s.video.get();
  v->width = settings.width;
  v->height = settings.height;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // The inverse of the frame rate makes one tick one picture, so pts can count up by one: at 60/1,
  // picture 90 stands at 1.5 s.
  v->time_base = AVRational{settings.frame_rate_den, settings.frame_rate_num};
  v->framerate = AVRational{settings.frame_rate_num, settings.frame_rate_den};
  v->sample_aspect_ratio = AVRational{1, 1};
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_BT709;
  v->colorspace = AVCOL_SPC_BT709;
  v->color_range = AVCOL_RANGE_MPEG;
  // Has to be set before the encoder opens, since that is when it decides to put its headers in
  // extradata, where the MP4 header takes them from.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* video_options = nullptr;
  av_dict_set(&video_options, "preset", settings.preset, 0);
  av_dict_set(&video_options, "tune", settings.tune, 0);
  av_dict_set_int(&video_options, "crf", settings.crf, 0);
  int err = avcodec_open2(v, h264, &video_options);
  // Freed before the check, so that a throw does not leak the entries the encoder left unused.
  av_dict_free(&video_options);
  check(err, "opening the H.264 encoder");

  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) throw VideoError("this libavcodec has no AAC encoder");
  s.audio.reset(avcodec_alloc_context3(aac));
  AVCodecContext* a = s.audio.get();
  a->sample_fmt = AV_SAMPLE_FMT_FLTP;
  a->sample_rate = static_cast<int>(settings.audio_rate_hz);
  av_channel_layout_default(&a->ch_layout, 2);
  a->bit_rate = settings.audio_bit_rate;
  a->profile = FF_PROFILE_AAC_LOW;
  a->time_base = AVRational{1, a->sample_rate};
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(a, aac, nullptr), "opening the AAC encoder");

  s.video_stream = avformat_new_stream(s.format, nullptr);
  s.audio_stream = avformat_new_stream(s.format, nullptr);
  if (!s.video_stream || !s.audio_stream) throw VideoError("out of memory");
  check(avcodec_parameters_from_context(s.video_stream->codecpar, v), "setting up the video stream");
  check(avcodec_parameters_from_context(s.audio_stream->codecpar, a), "setting up the sound stream");
  s.video_stream->time_base = v->time_base;
  s.video_stream->avg_frame_rate = v->framerate;
  s.video_stream->r_frame_rate = v->framerate;
  s.audio_stream->time_base = a->time_base;

  s.picture.reset(av_frame_alloc());
  s.sound.reset(av_frame_alloc());
  s.packet.reset(av_packet_alloc());
  if (!s.picture || !s.sound || !s.packet) throw VideoError("out of memory");
  s.picture->format = v->pix_fmt;
  s.picture->width = v->width;
  s.picture->height = v->height;
  check(av_frame_get_buffer(s.picture.get(), 0), "allocating a picture");
  s.sound->format = a->sample_fmt;
  s.sound->sample_rate = a->sample_rate;
  s.sound->nb_samples = a->frame_size;
  check(av_channel_layout_copy(&s.sound->ch_layout, &a->ch_layout), "setting up the sound");
  check(av_frame_get_buffer(s.sound.get(), 0), "allocating sound");

  check(avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create '" + s.path + "'");
  s.io_open = true;
  AVDictionary* mux_options = nullptr;
  av_dict_set(&mux_options, "movflags", "+faststart", 0);
  err = avformat_write_header(s.format, &mux_options);
  av_dict_free(&mux_options);
  check(err, "writing '" + s.path + "'");
  s.header_written = true;
}

Mp4Writer::~Mp4Writer() = default;

YuvPlanes Mp4Writer::picture() {
  AVFrame* f = s_->picture.get();
  // The encoder may still hold a reference to this buffer. The frame then gets a copy of its own,
  // so drawing the next picture cannot change one still being encoded; the plane pointers can
  // therefore differ from call to call.
  check(av_frame_make_writable(f), "allocating a picture");
  return {{f->data[0], f->data[1], f->data[2]}, {f->linesize[0], f->linesize[1], f->linesize[2]}};
}

void Mp4Writer::push_picture() {
  State& s = *s_;
  s.picture->pts = s.next_picture++;
  s.send(s.video.get(), s.video_stream, s.picture.get());
}

void Mp4Writer::push_sound(const int16_t* interleaved, size_t frames) {
  State& s = *s_;
  const int frame_size = s.audio->frame_size;
  while (frames > 0) {
    check(av_frame_make_writable(s.sound.get()), "allocating sound");
    auto* left = reinterpret_cast<float*>(s.sound->data[0]);
    auto* right = reinterpret_cast<float*>(s.sound->data[1]);
    // Takes no more than the frame has room for: with a frame size of 1024, 1000 samples waiting
    // and 100 arriving, 24 complete the frame and 76 start the next.
    const int n = static_cast<int>(std::min<size_t>(frames, static_cast<size_t>(frame_size - s.sound_fill)));
    for (int i = 0; i < n; ++i) {
      // Splits the pairs into one float plane per channel, scaled so that -32768 becomes -1.0 and
      // 16384 becomes 0.5.
      left[s.sound_fill + i] = static_cast<float>(interleaved[2 * i]) * (1.0f / 32768.0f);
      right[s.sound_fill + i] = static_cast<float>(interleaved[2 * i + 1]) * (1.0f / 32768.0f);
    }
    s.sound_fill += n;
    interleaved += 2 * n;
    frames -= static_cast<size_t>(n);
    if (s.sound_fill == frame_size) s.send_sound();
  }
}

void Mp4Writer::finish() {
  State& s = *s_;
  if (s.finished) return;
  // Set before the work, so a second call after an exception does not flush again.
  s.finished = true;
  if (s.sound_fill > 0) s.send_sound();
  // A null frame starts the flush; send() then drains the packets held back until the end.
  s.send(s.video.get(), s.video_stream, nullptr);
  s.send(s.audio.get(), s.audio_stream, nullptr);
  check(av_write_trailer(s.format), "writing '" + s.path + "'");
  s.io_open = false;
  check(avio_closep(&s.format->pb), "writing '" + s.path + "'");
}

uint64_t Mp4Writer::pictures() const { return static_cast<uint64_t>(s_->next_picture); }

}  // namespace host::video
