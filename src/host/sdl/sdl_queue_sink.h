// The sound on an SDL audio device through its queue (SDL_QueueAudio): SDL's audio thread takes
// a device buffer at a time from it, and plays silence when it is empty.
#pragma once

#include <SDL.h>

#include "host/sdl/sound_sink.h"

namespace host::sdl {

class SdlQueueSink final : public SoundSink {
 public:
  // The levels for a device buffer near 20 ms (the power of two nearest it).
  static Levels levels_for_rate(uint32_t rate_hz);
  // Opens SDL's default device (initialising SDL's audio subsystem); nothing, with *error set,
  // when there is none.
  static std::unique_ptr<SdlQueueSink> open(uint32_t rate_hz, std::string* error);
  ~SdlQueueSink() override;
  SdlQueueSink(const SdlQueueSink&) = delete;
  SdlQueueSink& operator=(const SdlQueueSink&) = delete;

  const char* name() const override { return "SDL"; }
  const Levels& levels() const override { return levels_; }
  bool write(const int16_t* interleaved, uint32_t frames) override;
  uint32_t queued_frames() const override;
  // True once the device has taken from the queue what it was given (SDL takes a buffer at a time).
  bool started() override;
  bool counts_running_dry() const override { return false; }
  bool set_paused(bool paused) override;

 private:
  SdlQueueSink(SDL_AudioDeviceID device, uint32_t rate_hz, Levels levels);

  SDL_AudioDeviceID device_;
  uint32_t rate_hz_;
  Levels levels_;
  uint64_t written_frames_ = 0;
};

}  // namespace host::sdl
