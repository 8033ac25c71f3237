#include "host/sdl/audio_output.h"

#include <algorithm>
#include <thread>

#include "host/retrace_rate.h"

namespace host::sdl {

namespace {

// The sound of one retrace (14.3 ms).
uint32_t retrace_frames(uint32_t rate_hz) {
  return static_cast<uint32_t>(uint64_t{rate_hz} * static_cast<uint64_t>(kRetracePeriod.count()) / 1000000);
}

}  // namespace

AudioOutput::AudioOutput(std::unique_ptr<SoundSink> sink, uint32_t rate_hz)
    : sink_(std::move(sink)), rate_hz_(rate_hz), levels_(sink_->levels()) {
  // The sink starts on silence, so that it is already taking samples when the first come: an
  // SDL device the cushion (its queue is seen to take a buffer), a server stream a little more
  // than it starts on (it says when it has read; then keep_fed() tops it up to the cushion).
  write_silence(levels_.start_frames);
}

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rate_hz, std::string* error) {
  auto sink = open_sound_sink(rate_hz, error);
  if (!sink) return nullptr;
  return std::make_unique<AudioOutput>(std::move(sink), rate_hz);
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::wait_until_playing(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!playing_) {
    if (sink_->started()) playing_ = true;
    else if (std::chrono::steady_clock::now() >= until) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  keep_fed();
  return true;
}

void AudioOutput::keep_fed() {
  // An SDL device plays silence by itself when its queue is empty; a server counts running dry.
  if (started_ || !sink_->counts_running_dry()) return;
  const uint32_t queued = queued_frames();
  if (queued < levels_.target_frames) write_silence(levels_.target_frames - queued);
}

void AudioOutput::write_silence(uint32_t frames) {
  std::vector<int16_t> silence(static_cast<size_t>(frames) * 2, 0);
  sink_->write(silence.data(), frames);
}

void AudioOutput::queue(const int16_t* interleaved, uint32_t frames, uint32_t late_frames) {
  uint32_t queued = queued_frames();
  // A chunk that is partly due already (the machine catching up after the host stalled it) fills
  // part of the gap itself.
  const uint32_t extra = std::min(late_frames, frames);
  if (!started_ || queued <= levels_.dry_frames) {
    // The first samples, after a pause, or the queue ran (or is about to run) dry: the cushion
    // in front again, as far as the chunk does not make up for it; a refill when silence went in.
    const uint32_t cushion = levels_.target_frames > extra ? levels_.target_frames - extra : 0;
    if (queued < cushion) {
      if (started_) ++refills_;
      write_silence(cushion - queued);
      queued = cushion;
    }
    started_ = true;
  }
  if (queued < levels_.target_frames) playing_ = true;
  uint32_t dropped = 0;
  const uint32_t wait = queued + extra;  // what the chunk's first sample would wait
  if (wait > levels_.max_wait_frames) {
    // The queue has grown (the device plays slower than the wall clock, or has not started), or
    // the chunk came late: its start is left out, as much as goes beyond the bound (all of it
    // when the queue is there already). What is kept is heard that much sooner after its time.
    dropped = std::min(frames, wait - levels_.max_wait_frames);
    frames_dropped_ += dropped;
    if (!playing_) frames_dropped_at_start_ += dropped;
    if (dropped == frames) return;
    interleaved += size_t{dropped} * 2;
    frames -= dropped;
  }
  if (playing_) {
    max_wait_frames_ = std::max(max_wait_frames_, wait - dropped);
    ++chunks_;
    fill_sum_ += queued;
    max_fill_frames_ = std::max(max_fill_frames_, queued);
  }
  // The fill before a chunk of catching up (after a stall) says nothing of the card's clock; a
  // chunk on time is late by no more than the machine took to make it.
  if (extra <= retrace_frames(rate_hz_) / 4) window_low_ = std::min(window_low_, queued);
  window_frames_ += frames;
  if (window_frames_ >= rate_hz_ / 4) {
    // Just before a chunk the queue holds at least the target less its unevenness.
    const uint32_t expected_low =
        levels_.target_frames - std::min(levels_.target_frames, levels_.uneven_frames);
    drift_ = window_low_ == UINT32_MAX                      ? 0
        : window_low_ > expected_low + levels_.slack_frames ? 1
        : window_low_ + levels_.slack_frames < expected_low ? -1
                                                            : 0;
    window_frames_ = 0;
    window_low_ = UINT32_MAX;
  }
  const int drift = drift_;
  if (drift == 0) {
    sink_->write(interleaved, frames);
    return;
  }
  constexpr size_t kEvery = 128;
  adjusted_.clear();
  for (size_t i = 0; i < frames; ++i) {
    const bool marked = i % kEvery == kEvery / 2;
    if (marked && drift > 0) {
      ++frames_adjusted_;
      continue;
    }
    adjusted_.insert(adjusted_.end(), interleaved + i * 2, interleaved + i * 2 + 2);
    if (marked && drift < 0) {
      --frames_adjusted_;
      adjusted_.insert(adjusted_.end(), interleaved + i * 2, interleaved + i * 2 + 2);
    }
  }
  sink_->write(adjusted_.data(), static_cast<uint32_t>(adjusted_.size() / 2));
}

void AudioOutput::set_paused(bool paused) {
  // A queue not kept over the pause starts again on the cushion with the first chunk after it
  // (not counted as running dry).
  if (!sink_->set_paused(paused)) started_ = false;
}

}  // namespace host::sdl
