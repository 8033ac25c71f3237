// The machine's sound on a sound sink (sound_sink.h: an SDL device's queue or a PulseAudio
// stream). Samples are made as virtual time advances, which the window's clock keeps at the
// wall clock, and queued with a cushion in front, so a sample reaches the speaker a few tens of
// milliseconds after its virtual time. The fill is kept near the sink's level, since the sound
// card's clock and the wall clock drift apart slowly: the lowest fill of each quarter second
// (just before the machine's next chunk) is compared with the level, and for the next quarter
// second one frame in 128 is left out while it stays high, or doubled while it stays low
// (inaudible); only beyond the bounds is a chunk left out, or, after the queue ran dry, the
// cushion put back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/sound_sink.h"

namespace host::sdl {

class AudioOutput {
 public:
  using Levels = SoundSink::Levels;

  // The default sink (open_sound_sink) at `rate_hz`; nothing, with *error set, when there is
  // none. The sink starts at once on its silence.
  static std::unique_ptr<AudioOutput> open(uint32_t rate_hz, std::string* error);
  AudioOutput(std::unique_ptr<SoundSink> sink, uint32_t rate_hz);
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
  const Levels& levels() const { return sink_->levels(); }
  // "SDL" or "PulseAudio": where the samples go.
  const char* path_name() const { return sink_->name(); }
  uint32_t queued_frames() const { return sink_->queued_frames(); }
  // True once the device has been seen taking samples.
  bool playing() const { return playing_; }
  // What the queue did so far: refills (silence put in front of a chunk after the queue ran dry,
  // or nearly: a server's sink still holds a little), frames left out to stay in bounds.
  uint64_t refills() const { return refills_; }
  uint64_t frames_dropped() const { return frames_dropped_; }
  // With a PulseAudio stream, the times the server found it empty (a pause counts one).
  uint64_t server_underflows() const { return sink_->underflows(); }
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
  void write_silence(uint32_t frames);

  std::unique_ptr<SoundSink> sink_;
  uint32_t rate_hz_;
  const Levels& levels_;  // the sink's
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
