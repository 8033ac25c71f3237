#include "host/sdl/pulse_stream.h"

#include <pulse/pulseaudio.h>

namespace host::sdl {

namespace {

constexpr uint32_t kBytesPerFrame = 4;

uint32_t bytes_for_ms(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * ms / 1000) * kBytesPerFrame;
}

}  // namespace

struct PulseStream::Impl {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_operation* timing_request = nullptr;  // the last update of the timing figures asked for
  uint32_t rate_hz = 0;
  uint32_t last_queued_frames = 0;
  uint64_t underflows = 0;

  ~Impl() {
    if (timing_request) pa_operation_unref(timing_request);
    if (stream) {
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_mainloop_free(loop);
  }

  // Does what is due without waiting: sends what was written and takes in what the server sent
  // (its timing figures, the shared memory it is done with). Each round is one poll; a handful
  // empties what a retrace brings.
  void pump() {
    for (int round = 0; round < 16 && pa_mainloop_iterate(loop, 0, nullptr) > 0; ++round) {
    }
  }

  bool failed() const {
    return pa_context_get_state(context) != PA_CONTEXT_READY ||
        pa_stream_get_state(stream) != PA_STREAM_READY;
  }
};

SoundSink::Levels PulseStream::levels_for_rate(uint32_t rate_hz) {
  // The server's queue empties evenly and its latency counts the sink's buffer, so the fill
  // measured is a sample's whole way to the speaker. Kept at 52 ms before a chunk, it covers a
  // machine thread 32 ms late (the sink takes 20 ms at a time, already rendered when it holds
  // them); a chunk's start is left out when it would wait more than 59 ms. The stream starts on
  // a little more silence than it starts playing on (then AudioOutput::keep_fed tops it up).
  const uint32_t sink = frames_for_ms(rate_hz, kSinkLatencyMs);
  const uint32_t level = frames_for_ms(rate_hz, 52), slack = frames_for_ms(rate_hz, 4);
  return {
      sink, 0, 0, sink, level, level + slack + frames_for_ms(rate_hz, 3), slack, frames_for_ms(rate_hz, 30)};
}

PulseStream::PulseStream(std::unique_ptr<Impl> impl, Levels levels)
    : impl_(std::move(impl)), levels_(levels) {}
PulseStream::~PulseStream() = default;

std::unique_ptr<PulseStream> PulseStream::open(uint32_t rate_hz, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->rate_hz = rate_hz;
  auto fail = [error](const char* what, int code) {
    if (error) *error = std::string(what) + ": " + pa_strerror(code);
    return nullptr;
  };
  impl->loop = pa_mainloop_new();
  if (!impl->loop) return fail("PulseAudio", PA_ERR_INTERNAL);
  impl->context = pa_context_new(pa_mainloop_get_api(impl->loop), "zolk");
  if (!impl->context) return fail("PulseAudio", PA_ERR_INTERNAL);
  // No autospawn: without a running server the sound goes through SDL.
  if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail("PulseAudio server", pa_context_errno(impl->context));
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(impl->context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return fail("PulseAudio server", pa_context_errno(impl->context));
    if (pa_mainloop_iterate(impl->loop, 1, nullptr) < 0) return fail("PulseAudio", PA_ERR_INTERNAL);
  }
  pa_sample_spec sample_format{};
  sample_format.format = PA_SAMPLE_S16NE;
  sample_format.rate = rate_hz;
  sample_format.channels = 2;
  impl->stream = pa_stream_new(impl->context, "Music", &sample_format, nullptr);
  if (!impl->stream) return fail("PulseAudio stream", pa_context_errno(impl->context));
  pa_stream_set_underflow_callback(
      impl->stream, [](pa_stream*, void* self) { ++static_cast<Impl*>(self)->underflows; }, impl.get());
  // The server splits tlength into the sink's latency, twice minreq and its own queue of the
  // rest; the sink is asked for kSinkLatencyMs. Chunks are written as they come, never in
  // answer to the server's requests, so the queue's room only has to be well above what is kept
  // in it, and a large minreq keeps those requests to a few a second. Playback starts, and starts
  // again after running dry, once 5 ms are there.
  constexpr uint32_t kMinreqMs = 60;
  pa_buffer_attr attr{};
  attr.maxlength = UINT32_MAX;
  attr.tlength = bytes_for_ms(rate_hz, 2 * kSinkLatencyMs + 2 * kMinreqMs);
  attr.minreq = bytes_for_ms(rate_hz, kMinreqMs);
  attr.prebuf = bytes_for_ms(rate_hz, 5);
  attr.fragsize = UINT32_MAX;
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(impl->stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
    return fail("PulseAudio stream", pa_context_errno(impl->context));
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(impl->stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) return fail("PulseAudio stream", pa_context_errno(impl->context));
    if (pa_mainloop_iterate(impl->loop, 1, nullptr) < 0) return fail("PulseAudio", PA_ERR_INTERNAL);
  }
  return std::unique_ptr<PulseStream>(new PulseStream(std::move(impl), levels_for_rate(rate_hz)));
}

bool PulseStream::write(const int16_t* interleaved, uint32_t frames) {
  if (impl_->failed()) return false;
  // Never blocks: the server takes more than it asked for, up to maxlength.
  const bool queued = pa_stream_write(impl_->stream, interleaved, size_t{frames} * kBytesPerFrame, nullptr, 0,
                                      PA_SEEK_RELATIVE) == 0;
  impl_->pump();
  return queued;
}

uint32_t PulseStream::queued_frames() const {
  impl_->pump();
  if (impl_->failed()) return 0;
  // The server's last figures (written and read at its time stamp, the sink's latency then; the
  // write index since kept up by the library), less what the clock says was played since. Taken
  // as playing even when the figures say the stream had run dry: it plays again as soon as the
  // next chunk is there, and its start makes the server send fresh figures. Until the first
  // figures, and while they are invalid, the last result.
  const pa_timing_info* timing = pa_stream_get_timing_info(impl_->stream);
  if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
    const int64_t rate = impl_->rate_hz;
    const int64_t frames = (timing->write_index - timing->read_index) / kBytesPerFrame +
        (static_cast<int64_t>(timing->sink_usec) - static_cast<int64_t>(pa_timeval_age(&timing->timestamp))) *
            rate / 1000000;
    impl_->last_queued_frames = frames > 0 ? static_cast<uint32_t>(frames) : 0;
  }
  return impl_->last_queued_frames;
}

bool PulseStream::started() {
  impl_->pump();
  if (impl_->failed()) return false;
  const pa_timing_info* timing = pa_stream_get_timing_info(impl_->stream);
  if (timing && timing->read_index > 0) return true;
  // Asks for fresh figures, seen at a later call, unless the last answer is still to come.
  if (impl_->timing_request && pa_operation_get_state(impl_->timing_request) == PA_OPERATION_RUNNING)
    return false;
  if (impl_->timing_request) pa_operation_unref(impl_->timing_request);
  impl_->timing_request = pa_stream_update_timing_info(impl_->stream, nullptr, nullptr);
  impl_->pump();
  return false;
}

uint64_t PulseStream::underflows() const {
  impl_->pump();
  return impl_->underflows;
}

bool PulseStream::set_paused(bool paused) {
  if (paused) flush();
  return !paused;
}

void PulseStream::flush() {
  if (impl_->failed()) return;
  if (pa_operation* op = pa_stream_flush(impl_->stream, nullptr, nullptr)) pa_operation_unref(op);
  impl_->pump();
}

}  // namespace host::sdl
