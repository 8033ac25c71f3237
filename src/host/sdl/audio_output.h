// The machine's sound on an audio device. Samples are made as virtual time advances, which the
// pacer keeps at the wall clock, and queued with a cushion in front, so a sample reaches the
// speaker a few tens of milliseconds after its virtual time. With a PulseAudio (or PipeWire)
// server the chunks go straight into the server's queue (see pulse_stream.h); elsewhere into
// an SDL audio device's queue. The fill is kept near its level, since the sound card's clock
// and the wall clock drift apart slowly: the lowest fill of each quarter second (just before
// the machine's next chunk) is compared with the level, and for the next quarter second one
// frame in 128 is left out while it stays high, or doubled while it stays low (inaudible);
// only beyond the bounds is a chunk left out, or, after the queue ran dry, the cushion put back.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::sdl {

class PulseStream;

class AudioOutput {
 public:
  // Sizes in sample frames at the device rate (one frame: left and right 16-bit samples).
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
  };
  // The levels of an SDL device's queue and of a PulseAudio server's.
  static Levels levels_for_rate(uint32_t rate_hz);
  static Levels pulse_levels_for_rate(uint32_t rate_hz);

  // Opens the default output: a PulseAudio stream when SDL would use PulseAudio (SDL_AUDIODRIVER
  // unset or "pulseaudio") and a server is there, else SDL's default device (initialising SDL's
  // audio subsystem), for interleaved stereo 16-bit at `rate_hz`; nothing, with *error set, when
  // there is none. The device starts at once on a cushion of silence.
  static std::unique_ptr<AudioOutput> open(uint32_t rate_hz, std::string* error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Waits until the device has taken some of its first cushion, at most `timeout` (a sound
  // server may hold a new stream back for a second or two, and the program's first sounds would
  // be left out meanwhile); false when it did not in that time.
  bool wait_until_playing(std::chrono::milliseconds timeout);
  // Until the first samples come: tops a server stream up to the cushion with silence, so that
  // it does not run dry while the program starts (a full-screen window's first frame alone can
  // take 30 ms).
  void keep_fed();

  // Queues `frames` sample frames of interleaved stereo, the first `late_frames` of them due
  // already (0 when the machine runs ahead of the wall clock; after a stall, what it catches up).
  void queue(const int16_t* interleaved, uint32_t frames, uint32_t late_frames);
  void set_paused(bool paused);

  uint32_t rate_hz() const { return rate_hz_; }
  const Levels& levels() const { return levels_; }
  // "SDL" or "PulseAudio": where the samples go.
  const char* path_name() const;
  uint32_t queued_frames() const;
  // True once the device has been seen taking samples.
  bool playing() const { return playing_; }
  // What the queue did so far: refills (silence put in front of a chunk after the queue ran dry,
  // or nearly: a server's sink still holds a little), frames left out to stay in bounds.
  uint64_t refills() const { return refills_; }
  uint64_t frames_dropped() const { return frames_dropped_; }
  // With a PulseAudio stream, the times the server found it empty (a pause counts one).
  uint64_t server_underflows() const;
  // The most frames a queued chunk's first sample waited (the fill in front of it and how late
  // it came, less what was left out of its start), once playing: with the unseen frames, the
  // longest way of a sample to the speaker.
  uint32_t max_wait_frames() const { return max_wait_frames_; }
  // The fill in front of the chunks queued since playing, on average and at most.
  double mean_fill_frames() const {
    return chunks_ ? static_cast<double>(fill_sum_) / static_cast<double>(chunks_) : 0;
  }
  uint32_t max_fill_frames() const { return max_fill_frames_; }
  // Of those, the frames left out before the device started playing.
  uint64_t frames_dropped_at_start() const { return frames_dropped_at_start_; }
  // Frames left out (negative: doubled) to follow the sound card's clock.
  int64_t frames_adjusted() const { return frames_adjusted_; }

 private:
  AudioOutput(SDL_AudioDeviceID device, std::unique_ptr<PulseStream> pulse, uint32_t rate_hz, Levels levels);
  void write(const int16_t* interleaved, uint32_t frames);
  void write_silence(uint32_t frames);

  SDL_AudioDeviceID device_;            // 0 with a PulseAudio stream
  std::unique_ptr<PulseStream> pulse_;  // or nothing with an SDL device
  uint32_t rate_hz_;
  Levels levels_;
  uint32_t primed_frames_ = 0;  // the fill just after the first cushion went in
  bool started_ = false;
  bool playing_ = false;
  uint64_t refills_ = 0;
  uint64_t frames_dropped_ = 0;
  uint64_t frames_dropped_at_start_ = 0;
  uint32_t max_wait_frames_ = 0;
  uint64_t chunks_ = 0, fill_sum_ = 0;
  uint32_t max_fill_frames_ = 0;
  int64_t frames_adjusted_ = 0;
  int drift_ = 0;                     // +1 leave frames out, -1 double frames, 0 neither
  uint32_t window_frames_ = 0;        // frames queued in the current quarter second
  uint32_t window_low_ = UINT32_MAX;  // the lowest fill seen in it
  std::vector<int16_t> adjusted_;
};

}  // namespace host::sdl
