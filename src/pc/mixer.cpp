/*
 * Turns clock movement into sound. The constructor hooks on_time to the clock; it sums the sources
 * chunk by chunk in mix_, clips the sums into out_ and calls the sink. next_frame_ carries the
 * position between calls and never moves back.
 */
#include "pc/mixer.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

Mixer::Mixer(Machine& machine)
    : machine_(machine),
      rate_hz_(std::max<uint32_t>(machine.config().audio_rate_hz, 1)),
      mix_(kChunkFrames * 2),
      out_(kChunkFrames * 2) {
  machine.clock().add_time_listener([this](uint64_t, uint64_t to) { on_time(to); });
}

uint64_t Mixer::frames_before(uint64_t tick, uint32_t rate_hz) {
  // Rounds up, so a frame exactly at tick is left out: at 44100 Hz tick 0 gives 0 and tick 1 gives
  // 1.
  return (tick * rate_hz + kPitHz - 1) / kPitHz;
}

void Mixer::set_sink(Sink sink) {
  sink_ = std::move(sink);
  // Output starts now: the frames of the time that passed unheard are skipped.
  next_frame_ = std::max(next_frame_, frames_before(machine_.clock().now(), rate_hz_));
}

void Mixer::on_time(uint64_t to_tick) {
  const uint64_t end = frames_before(to_tick, rate_hz_);
  if (!sink_ || !machine_.config().synthesize_audio) {
    // Unheard time is still counted; max keeps the lead render_until may have gained.
    next_frame_ = std::max(next_frame_, end);
    return;
  }
  while (next_frame_ < end) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - next_frame_, kChunkFrames));
    std::fill(mix_.begin(), mix_.begin() + static_cast<std::ptrdiff_t>(n * 2), 0);
    for (AudioSource* s : sources_) s->mix_into(mix_.data(), n, next_frame_);
    for (size_t i = 0; i < n * 2; ++i)
      out_[i] = static_cast<int16_t>(std::clamp<int32_t>(mix_[i], -32768, 32767));
    next_frame_ += n;
    sink_(out_.data(), n);
  }
}

}  // namespace pc
