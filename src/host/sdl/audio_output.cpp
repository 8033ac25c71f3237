#include "host/sdl/audio_output.h"

#include <algorithm>

namespace host::sdl {

namespace {

constexpr uint32_t kBytesPerFrame = 4;

uint32_t frames_for_ms(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * ms / 1000);
}

}  // namespace

AudioOutput::Levels AudioOutput::levels_for_rate(uint32_t rate_hz) {
  // The device buffer: the power of two nearest 20 ms (1024 frames at 44.1 kHz), so that a sound
  // server wakes about 45 times a second, not 170.
  uint32_t buffer = 64;
  while (buffer * 3 <= frames_for_ms(rate_hz, 40)) buffer *= 2;
  // The window queues one retrace's samples (14.3 ms) at a time and the device takes a buffer at
  // a time, so the fill just before the machine's next chunk wanders over one device buffer: the
  // lowest of it is kept a few milliseconds above empty. A sample then waits at most that, one
  // device buffer in the queue and one in the device: under 60 ms. The bound beyond which a chunk
  // is left out keeps that true while the queue is off its level (a device starting late).
  const uint32_t low = frames_for_ms(rate_hz, 9), slack = frames_for_ms(rate_hz, 3);
  return {buffer, buffer + low, buffer + low + slack + frames_for_ms(rate_hz, 15), slack};
}

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rate_hz, std::string* error) {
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
    return nullptr;
  }
  levels.device_buffer_frames = have.samples;
  SDL_PauseAudioDevice(device, 0);
  return std::unique_ptr<AudioOutput>(new AudioOutput(device, rate_hz, levels));
}

AudioOutput::~AudioOutput() { SDL_CloseAudioDevice(device_); }

uint32_t AudioOutput::queued_frames() const { return SDL_GetQueuedAudioSize(device_) / kBytesPerFrame; }

void AudioOutput::queue_silence(uint32_t frames) {
  std::vector<int16_t> silence(static_cast<size_t>(frames) * 2, 0);
  SDL_QueueAudio(device_, silence.data(), frames * kBytesPerFrame);
}

void AudioOutput::queue(const int16_t* interleaved, size_t frames) {
  uint32_t queued = queued_frames();
  if (queued == 0) {
    // First samples, or the queue ran dry: start again with the cushion in front.
    if (started_) ++refills_;
    started_ = true;
    queue_silence(levels_.target_frames);
    queued = levels_.target_frames;
  }
  if (started_ && queued < levels_.target_frames) playing_ = true;
  if (queued + frames > levels_.max_frames) {
    // The queue has grown (the device plays slower than the wall clock): leave this out.
    frames_dropped_ += frames;
    if (!playing_) frames_dropped_at_start_ += frames;
    return;
  }
  if (playing_) max_wait_frames_ = std::max(max_wait_frames_, queued);
  window_low_ = std::min(window_low_, queued);
  window_frames_ += static_cast<uint32_t>(frames);
  if (window_frames_ >= rate_hz_ / 4) {
    // Just before a chunk the queue holds at least the target less one device buffer.
    const uint32_t expected_low =
        levels_.target_frames - std::min(levels_.target_frames, levels_.device_buffer_frames);
    drift_ = window_low_ > expected_low + levels_.slack_frames ? 1
        : window_low_ + levels_.slack_frames < expected_low    ? -1
                                                               : 0;
    window_frames_ = 0;
    window_low_ = UINT32_MAX;
  }
  const int drift = drift_;
  if (drift == 0) {
    SDL_QueueAudio(device_, interleaved, static_cast<Uint32>(frames * kBytesPerFrame));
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
  SDL_QueueAudio(device_, adjusted_.data(), static_cast<Uint32>(adjusted_.size() / 2 * kBytesPerFrame));
}

void AudioOutput::set_paused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

}  // namespace host::sdl
