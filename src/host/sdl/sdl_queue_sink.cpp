#include "host/sdl/sdl_queue_sink.h"

namespace host::sdl {

namespace {

constexpr uint32_t kBytesPerFrame = 4;

}  // namespace

SoundSink::Levels SdlQueueSink::levels_for_rate(uint32_t rate_hz) {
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
  const uint32_t target = buffer + low;
  return {buffer, buffer, buffer, 0, target, target + slack + frames_for_ms(rate_hz, 1), slack, target};
}

SdlQueueSink::SdlQueueSink(SDL_AudioDeviceID device, uint32_t rate_hz, Levels levels)
    : device_(device), rate_hz_(rate_hz), levels_(levels) {}

std::unique_ptr<SdlQueueSink> SdlQueueSink::open(uint32_t rate_hz, std::string* error) {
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
  SDL_PauseAudioDevice(device, 0);
  return std::unique_ptr<SdlQueueSink>(new SdlQueueSink(device, rate_hz, levels));
}

SdlQueueSink::~SdlQueueSink() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlQueueSink::write(const int16_t* interleaved, uint32_t frames) {
  written_frames_ += frames;
  return SDL_QueueAudio(device_, interleaved, frames * kBytesPerFrame) == 0;
}

uint32_t SdlQueueSink::queued_frames() const { return SDL_GetQueuedAudioSize(device_) / kBytesPerFrame; }

bool SdlQueueSink::started() {
  // Taken: the queue has gone down (by a buffer) by more than a few milliseconds.
  return written_frames_ >= uint64_t{queued_frames()} + frames_for_ms(rate_hz_, 3);
}

bool SdlQueueSink::set_paused(bool paused) {
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  return true;
}

}  // namespace host::sdl
