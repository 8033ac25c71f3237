// The machine's sound on an SDL audio device. Samples are made as virtual time advances, which
// the pacer keeps at the wall clock, and queued to the device with a small cushion, so a
// sample reaches the speaker a few tens of milliseconds after its virtual time. The queue is
// kept near its target: after a gap it is refilled with silence, and when the device's clock
// and the wall clock drift apart far enough to let it grow, whole chunks are left out.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::sdl {

class AudioOutput {
 public:
  // Sizes in sample frames at the device rate (one frame: left and right 16-bit samples).
  struct Levels {
    uint32_t device_buffer_frames;  // what the device takes from the queue at a time
    uint32_t target_frames;         // cushion kept queued ahead of the device
    uint32_t max_frames;            // beyond this, incoming samples are left out
  };
  static Levels levels_for_rate(uint32_t rate_hz);

  // Opens the default output device for interleaved stereo 16-bit at `rate_hz` (SDL's audio
  // subsystem must be initialised); nothing, with *error set, when there is none.
  static std::unique_ptr<AudioOutput> open(uint32_t rate_hz, std::string* error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Queues `frames` sample frames of interleaved stereo.
  void queue(const int16_t* interleaved, size_t frames);
  void set_paused(bool paused);

  uint32_t rate_hz() const { return rate_hz_; }
  const Levels& levels() const { return levels_; }
  uint32_t queued_frames() const;
  // What the queue did so far: refills after running dry, frames left out to stay in bounds.
  uint64_t refills() const { return refills_; }
  uint64_t frames_dropped() const { return frames_dropped_; }

 private:
  AudioOutput(SDL_AudioDeviceID device, uint32_t rate_hz, Levels levels)
      : device_(device), rate_hz_(rate_hz), levels_(levels) {}
  void queue_silence(uint32_t frames);

  SDL_AudioDeviceID device_;
  uint32_t rate_hz_;
  Levels levels_;
  bool started_ = false;
  uint64_t refills_ = 0;
  uint64_t frames_dropped_ = 0;
};

}  // namespace host::sdl
