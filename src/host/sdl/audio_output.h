// The machine's sound on an SDL audio device. Samples are made as virtual time advances, which
// the pacer keeps at the wall clock, and queued to the device with a small cushion, so a
// sample reaches the speaker a few tens of milliseconds after its virtual time. The queue is
// kept near its target, since the sound card's clock and the wall clock drift apart slowly:
// the lowest fill of each quarter second (just before the machine's next chunk) is compared
// with the target less one device buffer, and for the next quarter second one frame in 128 is
// left out while it stays high, or doubled while it stays low (inaudible); only beyond the
// bounds is a chunk left out, or, after the queue ran dry, the cushion refilled with silence.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::sdl {

class AudioOutput {
 public:
  // Sizes in sample frames at the device rate (one frame: left and right 16-bit samples).
  struct Levels {
    uint32_t device_buffer_frames;  // what the device takes from the queue at a time
    uint32_t target_frames;         // cushion kept queued ahead of the device, after a chunk
    uint32_t max_frames;            // beyond this, incoming samples are left out
    uint32_t slack_frames;          // drift from the target allowed before correcting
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
  // True once the device has been seen taking samples (a sound server may hold a new stream
  // back for a second or two, while the queue stays full and chunks are left out).
  bool playing() const { return playing_; }
  // What the queue did so far: refills after running dry, frames left out to stay in bounds.
  uint64_t refills() const { return refills_; }
  uint64_t frames_dropped() const { return frames_dropped_; }
  // The most frames a queued chunk found in front of it, once playing: with the device buffer,
  // the longest way of a sample to the speaker.
  uint32_t max_wait_frames() const { return max_wait_frames_; }
  // Of those, the frames left out before the device started playing.
  uint64_t frames_dropped_at_start() const { return frames_dropped_at_start_; }
  // Frames left out (negative: doubled) to follow the sound card's clock.
  int64_t frames_adjusted() const { return frames_adjusted_; }

 private:
  AudioOutput(SDL_AudioDeviceID device, uint32_t rate_hz, Levels levels)
      : device_(device), rate_hz_(rate_hz), levels_(levels) {}
  void queue_silence(uint32_t frames);

  SDL_AudioDeviceID device_;
  uint32_t rate_hz_;
  Levels levels_;
  bool started_ = false;
  bool playing_ = false;
  uint64_t refills_ = 0;
  uint64_t frames_dropped_ = 0;
  uint64_t frames_dropped_at_start_ = 0;
  uint32_t max_wait_frames_ = 0;
  int64_t frames_adjusted_ = 0;
  int drift_ = 0;                     // +1 leave frames out, -1 double frames, 0 neither
  uint32_t window_frames_ = 0;        // frames queued in the current quarter second
  uint32_t window_low_ = UINT32_MAX;  // the lowest fill seen in it
  std::vector<int16_t> adjusted_;
};

}  // namespace host::sdl
