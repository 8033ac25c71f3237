#include "host/sdl/pulse_stream.h"

#include <pulse/pulseaudio.h>

namespace host::sdl {

namespace {

constexpr uint32_t kBytesPerFrame = 4;

uint32_t bytes_for_ms(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * ms / 1000) * kBytesPerFrame;
}

// Holds the threaded main loop's lock for a scope.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

struct PulseStream::Impl {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  uint32_t rate_hz = 0;
  uint32_t last_queued_frames = 0;
  uint64_t underflows = 0;  // written under the loop's lock

  ~Impl() {
    if (!loop) return;
    pa_threaded_mainloop_stop(loop);
    if (stream) {
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    pa_threaded_mainloop_free(loop);
  }

  bool failed() const {
    return pa_context_get_state(context) != PA_CONTEXT_READY ||
        pa_stream_get_state(stream) != PA_STREAM_READY;
  }
};

PulseStream::PulseStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PulseStream::~PulseStream() = default;

std::unique_ptr<PulseStream> PulseStream::open(uint32_t rate_hz, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->rate_hz = rate_hz;
  auto fail = [error](const char* what, int code) {
    if (error) *error = std::string(what) + ": " + pa_strerror(code);
    return nullptr;
  };
  impl->loop = pa_threaded_mainloop_new();
  if (!impl->loop) return fail("PulseAudio", PA_ERR_INTERNAL);
  impl->context = pa_context_new(pa_threaded_mainloop_get_api(impl->loop), "zolk");
  if (!impl->context) return fail("PulseAudio", PA_ERR_INTERNAL);
  auto signal = [](auto*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  };
  pa_context_set_state_callback(impl->context, signal, impl->loop);
  // No autospawn: without a running server the sound goes through SDL.
  if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail("PulseAudio server", pa_context_errno(impl->context));
  if (pa_threaded_mainloop_start(impl->loop) < 0) return fail("PulseAudio", PA_ERR_INTERNAL);

  Locked lock(impl->loop);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(impl->context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return fail("PulseAudio server", pa_context_errno(impl->context));
    pa_threaded_mainloop_wait(impl->loop);
  }
  pa_sample_spec sample_format{};
  sample_format.format = PA_SAMPLE_S16NE;
  sample_format.rate = rate_hz;
  sample_format.channels = 2;
  impl->stream = pa_stream_new(impl->context, "Music", &sample_format, nullptr);
  if (!impl->stream) return fail("PulseAudio stream", pa_context_errno(impl->context));
  pa_stream_set_state_callback(impl->stream, signal, impl->loop);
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
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(impl->stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
    return fail("PulseAudio stream", pa_context_errno(impl->context));
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(impl->stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) return fail("PulseAudio stream", pa_context_errno(impl->context));
    pa_threaded_mainloop_wait(impl->loop);
  }
  return std::unique_ptr<PulseStream>(new PulseStream(std::move(impl)));
}

bool PulseStream::write(const int16_t* interleaved, uint32_t frames) {
  Locked lock(impl_->loop);
  if (impl_->failed()) return false;
  // Never blocks: the server takes more than it asked for, up to maxlength.
  return pa_stream_write(impl_->stream, interleaved, size_t{frames} * kBytesPerFrame, nullptr, 0,
                         PA_SEEK_RELATIVE) == 0;
}

uint32_t PulseStream::queued_frames() const {
  Locked lock(impl_->loop);
  if (impl_->failed()) return 0;
  pa_usec_t usec = 0;
  int negative = 0;
  // Interpolated between the server's timing updates; until the first, the last figure.
  if (pa_stream_get_latency(impl_->stream, &usec, &negative) == 0)
    impl_->last_queued_frames = negative ? 0 : static_cast<uint32_t>(usec * impl_->rate_hz / 1000000);
  return impl_->last_queued_frames;
}

bool PulseStream::started() {
  Locked lock(impl_->loop);
  if (impl_->failed()) return false;
  const pa_timing_info* timing = pa_stream_get_timing_info(impl_->stream);
  if (timing && timing->read_index > 0) return true;
  // Asks for fresh figures, seen at the next call.
  if (pa_operation* op = pa_stream_update_timing_info(impl_->stream, nullptr, nullptr))
    pa_operation_unref(op);
  return false;
}

uint64_t PulseStream::underflows() const {
  Locked lock(impl_->loop);
  return impl_->underflows;
}

void PulseStream::flush() {
  Locked lock(impl_->loop);
  if (impl_->failed()) return;
  if (pa_operation* op = pa_stream_flush(impl_->stream, nullptr, nullptr)) pa_operation_unref(op);
}

}  // namespace host::sdl
