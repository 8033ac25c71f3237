#include "host/sdl/audio_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/retrace_rate.h"

#if ZOLK_HAVE_PULSE
#include "host/sdl/pulse_stream.h"
#endif

namespace host::sdl {

#if !ZOLK_HAVE_PULSE
// Never made without the PulseAudio client library; declared for the unique_ptr member.
class PulseStream {
 public:
  static constexpr uint32_t kSinkLatencyMs = 20;
  bool write(const int16_t*, uint32_t) { return false; }
  uint32_t queued_frames() const { return 0; }
  bool started() { return false; }
  uint64_t underflows() const { return 0; }
  void flush() {}
};
#endif

namespace {

constexpr uint32_t kBytesPerFrame = 4;

uint32_t frames_for_ms(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * ms / 1000);
}

// The sound of one retrace (14.3 ms).
uint32_t retrace_frames(uint32_t rate_hz) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * static_cast<uint64_t>(kRetracePeriod.count()) / 1000000);
}

#if ZOLK_HAVE_PULSE
// SDL would take PulseAudio when no driver is named, or that one.
bool pulse_wanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0;
}
#endif

}  // namespace

AudioOutput::Levels AudioOutput::levels_for_rate(uint32_t rate_hz) {
  // The device buffer: the power of two nearest 20 ms (1024 frames at 44.1 kHz), so that a sound
  // server wakes about 45 times a second, not 170.
  uint32_t buffer = 64;
  while (buffer * 3 <= frames_for_ms(rate_hz, 40)) buffer *= 2;
  // The window queues one or two retraces' samples (14.3 or 28.5 ms) at a time and the device
  // takes a buffer at a time, so the fill just before the machine's next chunk wanders over one
  // device buffer: the lowest of it is kept a few milliseconds above empty. A sample then waits
  // at most that, one device buffer in the queue and one in the device: under 60 ms. The bound
  // beyond which a chunk is left out keeps that true while the queue is off its level (a device
  // starting late).
  const uint32_t low = frames_for_ms(rate_hz, 9), slack = frames_for_ms(rate_hz, 3);
  return {buffer, buffer, buffer, 0, buffer + low, buffer + low + slack + frames_for_ms(rate_hz, 1), slack};
}

AudioOutput::Levels AudioOutput::pulse_levels_for_rate(uint32_t rate_hz) {
  // The server's queue empties evenly and its latency counts the sink's buffer, so the fill
  // measured is a sample's whole way to the speaker. Kept at 52 ms before a chunk, it covers a
  // machine thread 32 ms late (the sink takes 20 ms at a time, already rendered when it holds
  // them); a chunk's start is left out when it would wait more than 59 ms.
  const uint32_t sink = frames_for_ms(rate_hz, PulseStream::kSinkLatencyMs);
  const uint32_t level = frames_for_ms(rate_hz, 52), slack = frames_for_ms(rate_hz, 4);
  return {sink, 0, 0, sink, level, level + slack + frames_for_ms(rate_hz, 3), slack};
}

AudioOutput::AudioOutput(SDL_AudioDeviceID device, std::unique_ptr<PulseStream> pulse, uint32_t rate_hz,
                         Levels levels)
    : device_(device), pulse_(std::move(pulse)), rate_hz_(rate_hz), levels_(levels) {}

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rate_hz, std::string* error) {
  std::unique_ptr<AudioOutput> out;
#if ZOLK_HAVE_PULSE
  if (pulse_wanted()) {
    std::string pulse_error;
    if (auto stream = PulseStream::open(rate_hz, &pulse_error)) {
      out.reset(new AudioOutput(0, std::move(stream), rate_hz, pulse_levels_for_rate(rate_hz)));
    }
  }
#endif
  if (!out) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return nullptr;
    }
    Levels levels = levels_for_rate(rate_hz);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(levels.device_buffer_frames);
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      if (error) *error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    levels.device_buffer_frames = levels.uneven_frames = levels.unseen_frames = have.samples;
    out.reset(new AudioOutput(device, nullptr, rate_hz, levels));
    SDL_PauseAudioDevice(device, 0);
  }
  // The device starts on silence, so that it is already taking samples when the first come: an
  // SDL device the cushion (its queue is seen to take a buffer), a server stream a little more
  // than it starts on (it says when it has read; then keep_fed() tops it up to the cushion).
  out->write_silence(out->pulse_ ? frames_for_ms(rate_hz, 30) : out->levels_.target_frames);
  out->primed_frames_ = out->queued_frames();
  return out;
}

AudioOutput::~AudioOutput() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

uint64_t AudioOutput::server_underflows() const { return pulse_ ? pulse_->underflows() : 0; }

const char* AudioOutput::path_name() const { return pulse_ ? "PulseAudio" : "SDL"; }

bool AudioOutput::wait_until_playing(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // Taken: the server says it has read, or an SDL device's queue has gone down (by a buffer).
  const uint32_t taken = frames_for_ms(rate_hz_, 3);
  while (!playing_) {
    if (pulse_ ? pulse_->started() : queued_frames() + taken <= primed_frames_) playing_ = true;
    else if (std::chrono::steady_clock::now() >= until) return false;
    else SDL_Delay(2);
  }
  keep_fed();
  return true;
}

void AudioOutput::keep_fed() {
  // An SDL device plays silence by itself when its queue is empty; a server counts running dry.
  if (started_ || !pulse_) return;
  const uint32_t queued = queued_frames();
  if (queued < levels_.target_frames) write_silence(levels_.target_frames - queued);
}

uint32_t AudioOutput::queued_frames() const {
  return pulse_ ? pulse_->queued_frames() : SDL_GetQueuedAudioSize(device_) / kBytesPerFrame;
}

void AudioOutput::write(const int16_t* interleaved, uint32_t frames) {
  if (pulse_) pulse_->write(interleaved, frames);
  else SDL_QueueAudio(device_, interleaved, frames * kBytesPerFrame);
}

void AudioOutput::write_silence(uint32_t frames) {
  std::vector<int16_t> silence(static_cast<size_t>(frames) * 2, 0);
  write(silence.data(), frames);
}

void AudioOutput::queue(const int16_t* interleaved, uint32_t frames, uint32_t late_frames) {
  uint32_t queued = queued_frames();
  // A chunk that is partly due already (the machine catching up after the host stalled it) fills
  // part of the gap itself.
  const uint32_t extra = std::min(late_frames, frames);
  if (!started_ || queued <= levels_.dry_frames) {
    // The first samples, after a pause, or the queue ran (or is about to run) dry: the cushion
    // in front again, as far as the chunk does not make up for it; a refill when silence went in.
    const uint32_t cushion = levels_.target_frames > extra ? levels_.target_frames - extra : 0;
    if (queued < cushion) {
      if (started_) ++refills_;
      write_silence(cushion - queued);
      queued = cushion;
    }
    started_ = true;
  }
  if (queued < levels_.target_frames) playing_ = true;
  uint32_t dropped = 0;
  const uint32_t wait = queued + extra;  // what the chunk's first sample would wait
  if (wait > levels_.max_wait_frames) {
    // The queue has grown (the device plays slower than the wall clock, or has not started), or
    // the chunk came late: its start is left out, as much as goes beyond the bound (all of it
    // when the queue is there already). What is kept is heard that much sooner after its time.
    dropped = std::min(frames, wait - levels_.max_wait_frames);
    frames_dropped_ += dropped;
    if (!playing_) frames_dropped_at_start_ += dropped;
    if (dropped == frames) return;
    interleaved += size_t{dropped} * 2;
    frames -= dropped;
  }
  if (playing_) {
    max_wait_frames_ = std::max(max_wait_frames_, wait - dropped);
    ++chunks_;
    fill_sum_ += queued;
    max_fill_frames_ = std::max(max_fill_frames_, queued);
  }
  // The fill before a chunk of catching up (after a stall) says nothing of the card's clock; a
  // chunk on time is late by no more than the machine took to make it.
  if (extra <= retrace_frames(rate_hz_) / 4) window_low_ = std::min(window_low_, queued);
  window_frames_ += frames;
  if (window_frames_ >= rate_hz_ / 4) {
    // Just before a chunk the queue holds at least the target less its unevenness.
    const uint32_t expected_low =
        levels_.target_frames - std::min(levels_.target_frames, levels_.uneven_frames);
    drift_ = window_low_ == UINT32_MAX                      ? 0
        : window_low_ > expected_low + levels_.slack_frames ? 1
        : window_low_ + levels_.slack_frames < expected_low ? -1
                                                            : 0;
    window_frames_ = 0;
    window_low_ = UINT32_MAX;
  }
  const int drift = drift_;
  if (drift == 0) {
    write(interleaved, frames);
    return;
  }
  constexpr size_t kEvery = 128;
  adjusted_.clear();
  for (size_t i = 0; i < frames; ++i) {
    const bool marked = i % kEvery == kEvery / 2;
    if (marked && drift > 0) {
      ++frames_adjusted_;
      continue;
    }
    adjusted_.insert(adjusted_.end(), interleaved + i * 2, interleaved + i * 2 + 2);
    if (marked && drift < 0) {
      --frames_adjusted_;
      adjusted_.insert(adjusted_.end(), interleaved + i * 2, interleaved + i * 2 + 2);
    }
  }
  write(adjusted_.data(), static_cast<uint32_t>(adjusted_.size() / 2));
}

void AudioOutput::set_paused(bool paused) {
  if (!pulse_) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    return;
  }
  // A server stream has no pause here: what is queued is dropped, and the cushion goes in again
  // with the first chunk after the pause (not counted as running dry).
  if (paused) {
    pulse_->flush();
    started_ = false;
  }
}

}  // namespace host::sdl
