// Mixes the sound devices into interleaved stereo 16-bit samples at
// MachineConfig::audio_rate_hz. Output frame n belongs to virtual time n * kPitHz / rate; the
// frames before the current time are generated whenever time moves on (before the events due
// at the new time run), so a device change made at time t is heard from the first frame at or
// after t, and a headless run is bit-identical every time.
//
// Nothing is generated while no sink is attached or when MachineConfig::synthesize_audio is
// off; the devices keep their state and timing either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/device.h"

namespace pc {

class Machine;

// A device that makes sound.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds `frames` stereo frames (left, right) starting at output frame `first_frame` to `stereo`.
  virtual void mix_into(int32_t* stereo, size_t frames, uint64_t first_frame) = 0;
};

class Mixer final : public Device {
 public:
  using Sink = std::function<void(const int16_t* interleaved, size_t frames)>;
  static constexpr size_t kChunkFrames = 1024;

  explicit Mixer(Machine& machine);

  void add_source(AudioSource* source) { sources_.push_back(source); }
  // Receives the output from the current time on; an empty sink stops the output.
  void set_sink(Sink sink);

  // Makes the output up to `tick` now, which the clock would make when it gets there. Only for a
  // `tick` no later than the next event, when no device can change before it: a real-time
  // front-end about to sleep hands the sound of the time it sleeps through to the device at once.
  void render_until(uint64_t tick) { on_time(tick); }

  uint32_t rate_hz() const { return rate_hz_; }
  uint64_t frames_generated() const { return next_frame_; }
  // Output frames whose time lies before `tick`.
  static uint64_t frames_before(uint64_t tick, uint32_t rate_hz);

 private:
  void on_time(uint64_t to_tick);

  Machine& machine_;
  uint32_t rate_hz_;
  std::vector<AudioSource*> sources_;
  Sink sink_;
  uint64_t next_frame_ = 0;
  std::vector<int32_t> mix_;
  std::vector<int16_t> out_;
};

}  // namespace pc
