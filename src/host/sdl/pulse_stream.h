// A playback stream on a PulseAudio server (or PipeWire's), written to straight from the
// machine's thread, so that the window sets how the server buffers: each retrace's chunk goes
// into the server's own queue, the sink renders kSinkLatencyMs at a time (the server's cost is
// its wake-ups, one per sink latency), and the fill before a chunk (written and not yet heard,
// sink included) is kept near 52 ms, which covers a late machine thread while a sample's way to
// the speaker stays under 60 ms. The client library's main loop runs on the machine's thread
// too, as polls that never wait at each write and each look at the fill, so no thread wakes for
// each chunk; the fill is the server's last timing figures played on by the clock. Why not
// SDL's stream, and the figures behind these choices: docs/performance.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/sdl/sound_sink.h"

namespace host::sdl {

class PulseStream final : public SoundSink {
 public:
  // The sink's latency asked for: how much the server renders at a wake-up.
  static constexpr uint32_t kSinkLatencyMs = 20;
  // The levels of the server's queue.
  static Levels levels_for_rate(uint32_t rate_hz);

  // Connects to the server PulseAudio's client library finds (PULSE_SERVER, the session's);
  // nothing, with *error set, when there is none or it takes no stream.
  static std::unique_ptr<PulseStream> open(uint32_t rate_hz, std::string* error);
  ~PulseStream() override;
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  const char* name() const override { return "PulseAudio"; }
  const Levels& levels() const override { return levels_; }
  // Queues interleaved stereo (never waits); false when the server is gone.
  bool write(const int16_t* interleaved, uint32_t frames) override;
  // Frames written and not yet heard, the sink's own buffer included.
  uint32_t queued_frames() const override;
  // True once the server has read from the stream (its figures, not an estimate); each call
  // that finds it has not asks the server for fresh figures.
  bool started() override;
  // The server counts running dry.
  bool counts_running_dry() const override { return true; }
  // A stream has no pause here: pausing drops what is queued (see flush()).
  bool set_paused(bool paused) override;
  // Times the server found the stream empty when its sink wanted more.
  uint64_t underflows() const override;
  // Drops what is queued and not yet played.
  void flush();

 private:
  struct Impl;
  PulseStream(std::unique_ptr<Impl> impl, Levels levels);
  std::unique_ptr<Impl> impl_;
  Levels levels_;
};

}  // namespace host::sdl
