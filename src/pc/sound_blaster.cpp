#include "pc/sound_blaster.h"

#include <limits>

#include "pc/dma_controller.h"
#include "pc/machine.h"

namespace pc {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr int32_t kNoSample = std::numeric_limits<int32_t>::min();
constexpr int32_t kSampleScale = 128;  // 8-bit sample to half of the 16-bit range

enum Port : uint16_t { kReset = 0x6, kReadData = 0xA, kWrite = 0xC, kDataAvailable = 0xE };

int args_of(uint8_t command) {
  switch (command) {
    case 0x10:  // direct output of one sample
    case 0x40:  // time constant
    case 0xE0:  // identification
      return 1;
    case 0x14:  // single-cycle DMA output, length - 1
    case 0x80:  // silence, length - 1
      return 2;
    default:
      return 0;
  }
}

}  // namespace

uint64_t SoundBlaster::Transfer::end_tick() const {
  const u128 slots_end = u128{first_slot} + length;
  return origin_tick + static_cast<uint64_t>(slots_end * period_us * kPitHz / kMicrosPerSecond);
}

SoundBlaster::SoundBlaster(Machine& machine, DmaController& dma)
    : machine_(machine), dma_(dma), port_(machine.config().sb_port), irq_(machine.config().sb_irq) {
  machine.map_port(static_cast<uint16_t>(port_ + kReset), nullptr, [this](uint8_t v) {
    if (v & 1) {
      reset_high_ = true;
    } else if (reset_high_) {
      reset_high_ = false;
      reset();
    }
  });
  machine.map_port(static_cast<uint16_t>(port_ + kReadData), [this] {
    if (!out_queue_.empty()) {
      last_read_ = out_queue_.front();
      out_queue_.pop_front();
    }
    return last_read_;
  }, nullptr);
  machine.map_port(static_cast<uint16_t>(port_ + kWrite), [] { return uint8_t{0x7F}; },
                   [this](uint8_t v) { write_command(v); });
  machine.map_port(static_cast<uint16_t>(port_ + kDataAvailable),
                   [this] { return static_cast<uint8_t>(out_queue_.empty() ? 0x7F : 0xFF); }, nullptr);
}

void SoundBlaster::reset() {
  machine_.clock().cancel(end_event_);
  current_.reset();
  last_.reset();
  halted_ = false;
  speaker_on_ = false;
  args_needed_ = args_have_ = 0;
  out_queue_.clear();
  out_queue_.push_back(kReadyByte);
}

void SoundBlaster::write_command(uint8_t value) {
  if (args_have_ < args_needed_) {
    args_[args_have_++] = value;
    if (args_have_ == args_needed_) run_command();
    return;
  }
  command_ = value;
  machine_.trace().record(trace_key::kDspCommands, value);
  args_needed_ = args_of(value);
  args_have_ = 0;
  if (args_needed_ == 0) run_command();
}

void SoundBlaster::run_command() {
  const uint32_t length = (uint32_t{args_[0]} | (uint32_t{args_[1]} << 8)) + 1;
  switch (command_) {
    case 0x14:
      start_transfer(length, false);
      break;
    case 0x40:
      time_constant_ = args_[0];
      break;
    case 0x80:
      start_transfer(length, true);
      break;
    case 0xD0:
      halt();
      break;
    case 0xD1:
      speaker_on_ = true;
      break;
    case 0xD3:
      speaker_on_ = false;
      break;
    case 0xD4:
      resume();
      break;
    case 0xD8:
      out_queue_.push_back(speaker_on_ ? 0xFF : 0x00);
      break;
    case 0xE0:
      out_queue_.push_back(static_cast<uint8_t>(~args_[0]));
      break;
    case 0xE1:
      out_queue_.push_back(kVersionMajor);
      out_queue_.push_back(kVersionMinor);
      break;
    case 0xF2:
      raise_irq();
      break;
    default:  // direct output and everything else: no lasting effect here
      break;
  }
  args_needed_ = args_have_ = 0;
}

void SoundBlaster::start_transfer(uint32_t length, bool silence) {
  const uint64_t now = machine_.clock().now();
  machine_.clock().cancel(end_event_);
  if (current_) last_ = current_;
  current_.reset();
  halted_ = false;
  if (!silence && !dma_.ready_to_read(kDmaChannel)) return;  // waits for a DMA that never comes

  Transfer t;
  t.length = length;
  t.period_us = 256u - time_constant_;
  t.silence = silence;
  const uint32_t start = dma_.address(kDmaChannel, 0);
  t.dma_base = start & 0xFF0000u;
  t.dma_offset = static_cast<uint16_t>(start);
  if (last_ && last_->end_tick() == now && last_->period_us == t.period_us) {
    t.origin_tick = last_->origin_tick;  // back to back: the run goes on without a gap
    t.first_slot = last_->first_slot + last_->length;
  } else {
    t.origin_tick = now;
    t.first_slot = 0;
  }
  current_ = t;
  end_event_ = machine_.clock().schedule(t.end_tick(), [this] { finish_transfer(); });
}

void SoundBlaster::finish_transfer() {
  last_ = current_;
  current_.reset();
  raise_irq();
}

void SoundBlaster::halt() {
  if (!current_ || halted_) return;
  machine_.clock().cancel(end_event_);
  const Transfer& t = *current_;
  // Slots that began before now have been played.
  const u128 elapsed = u128{machine_.clock().now() - t.origin_tick} * kMicrosPerSecond;
  const u128 per_slot = u128{t.period_us} * kPitHz;
  uint64_t slot = static_cast<uint64_t>((elapsed + per_slot - 1) / per_slot);
  if (slot < t.first_slot) slot = t.first_slot;
  halted_slot_ = std::min<uint64_t>(slot, t.first_slot + t.length);
  halted_ = true;
}

void SoundBlaster::resume() {
  if (!current_ || !halted_) return;
  Transfer t = *current_;
  halted_ = false;
  const uint64_t played = halted_slot_ - t.first_slot;
  if (played >= t.length) {
    finish_transfer();
    return;
  }
  t.dma_offset = static_cast<uint16_t>(t.dma_offset + played);
  t.length = static_cast<uint32_t>(t.length - played);
  t.origin_tick = machine_.clock().now();
  t.first_slot = 0;
  current_ = t;
  end_event_ = machine_.clock().schedule(t.end_tick(), [this] { finish_transfer(); });
}

void SoundBlaster::raise_irq() {
  ++irq_count_;
  if (irq_ < 8) machine_.raise_irq(irq_);
}

int32_t SoundBlaster::sample_at(const Transfer& t, uint64_t frame) const {
  const uint64_t rate = machine_.config().audio_rate_hz;
  const u128 frame_time = u128{frame} * kPitHz * kMicrosPerSecond;  // in units of 1 / (rate * 1e6)
  const u128 origin = u128{t.origin_tick} * rate * kMicrosPerSecond;
  if (frame_time < origin) return kNoSample;
  const uint64_t slot = static_cast<uint64_t>((frame_time - origin) / (u128{t.period_us} * kPitHz * rate));
  if (slot < t.first_slot || slot >= t.first_slot + t.length) return kNoSample;
  if (t.silence) return 0;
  const uint32_t index = static_cast<uint32_t>(slot - t.first_slot);
  const uint32_t lin = t.dma_base | ((t.dma_offset + index) & 0xFFFFu);
  return (int32_t{machine_.memory().read8(lin)} - 128) * kSampleScale;
}

void SoundBlaster::mix_into(int32_t* stereo, size_t frames, uint64_t first_frame) {
  if (!speaker_on_) return;
  if (!current_ && !last_) return;
  for (size_t i = 0; i < frames; ++i) {
    int32_t v = kNoSample;
    if (current_ && !halted_) v = sample_at(*current_, first_frame + i);
    if (v == kNoSample && last_) v = sample_at(*last_, first_frame + i);
    if (v == kNoSample) continue;
    stereo[i * 2] += v;
    stereo[i * 2 + 1] += v;
  }
}

}  // namespace pc
