// Where the window's sound is played: a queue of sample frames (one frame: left and right
// 16-bit samples) that a device or a sound server empties at its own pace. Two sinks: an SDL
// audio device's queue (sdl_queue_sink.h) and a PulseAudio stream (pulse_stream.h). The
// queue's keeper, AudioOutput, is the same over both; each sink says at which levels its queue
// is kept, and so sets the bound on a sample's way to the speaker (README.md).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host::sdl {

class SoundSink {
 public:
  // Sizes in sample frames at the sink's rate.
  struct Levels {
    uint32_t device_buffer_frames;  // what the device takes (SDL) or the server renders at a time
    uint32_t uneven_frames;         // how far the fill before a chunk wanders below its level (SDL's device
                                    // takes a buffer at a time; a server's queue empties evenly)
    uint32_t unseen_frames;         // what a sample waits beyond the fill measured (SDL: the device's buffer)
    uint32_t dry_frames;            // at or below this fill nothing is left but what is playing
    uint32_t target_frames;         // the cushion put in at the start or after running dry
    uint32_t max_wait_frames;       // the most a chunk's first sample may wait (the fill in front of it
                                    // and how late it came); beyond, the chunk's start is left out
    uint32_t slack_frames;          // drift from the level allowed before correcting
    uint32_t start_frames;          // the silence the sink starts on
  };

  virtual ~SoundSink() = default;
  // "SDL" or "PulseAudio".
  virtual const char* name() const = 0;
  virtual const Levels& levels() const = 0;
  // Queues interleaved stereo, never waiting; false when the sink is gone.
  virtual bool write(const int16_t* interleaved, uint32_t frames) = 0;
  // Frames written and not yet heard (for a server stream, its sink's buffer included).
  virtual uint32_t queued_frames() const = 0;
  // True once the sink has been seen taking samples; each call may look again.
  virtual bool started() = 0;
  // True when an empty queue is a fault the sink counts (a server stream); false when the
  // device plays silence by itself.
  virtual bool counts_running_dry() const = 0;
  // Pauses or resumes playing; false when the queue is not kept over the pause (what was queued
  // is dropped, and the cushion goes in again with the first chunk after it).
  virtual bool set_paused(bool paused) = 0;
  // Times the sink found its queue empty when it wanted more, where it counts them.
  virtual uint64_t underflows() const { return 0; }
};

// The default output for interleaved stereo at `rate_hz`: a PulseAudio stream when SDL would use
// PulseAudio (SDL_AUDIODRIVER unset or "pulseaudio") and a server is there, else SDL's default
// device (initialising SDL's audio subsystem); nothing, with *error set, when there is none.
std::unique_ptr<SoundSink> open_sound_sink(uint32_t rate_hz, std::string* error);

// Frames of `ms` milliseconds at `rate_hz`.
inline uint32_t frames_for_ms(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * ms / 1000);
}

}  // namespace host::sdl
