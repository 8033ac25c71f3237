/*
 * Turns bytes written to the card's ports into sound and interrupts. A command runs once its
 * arguments have arrived; a transfer command lays sample slots out in virtual time and schedules
 * an end event, which raises the interrupt. Mixing is separate: it reads the samples from memory
 * when frames are asked for, from the current transfer and the one before it. A halted transfer
 * has no end event until it is resumed.
 */
#include "pc/sound_blaster.h"

#include "pc/dma_controller.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Frame count times kPitHz times a million outgrows 64 bits in under six minutes at 44.1 kHz.
__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr int32_t kSampleScale = 128;  // 8-bit sample to half of the 16-bit range

enum Port : uint16_t { kReset = 0x6, kReadData = 0xA, kWrite = 0xC, kDataAvailable = 0xE };

// How many argument bytes follow a command. An unlisted one counts as having none, so it runs at
// once and the next byte is taken as a new command.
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

// Measured from the run's origin and rounded down once, so chained transfers do not pile up
// rounding errors. At 100 us per slot, a run of 1000 slots ends a tenth of kPitHz after its
// origin.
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
  machine.map_port(
      static_cast<uint16_t>(port_ + kReadData),
      [this] {
        if (!out_queue_.empty()) {
          last_read_ = out_queue_.front();
          out_queue_.pop_front();
        }
        return last_read_;
      },
      nullptr);
  machine.map_port(
      static_cast<uint16_t>(port_ + kWrite), [] { return uint8_t{0x7F}; },
      [this](uint8_t v) { write_command(v); });
  machine.map_port(
      static_cast<uint16_t>(port_ + kDataAvailable),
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
  // The two bytes hold the length minus one, low byte first: FFh, 07h gives 7FFh + 1 = 2048.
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
  // A time constant of 156 gives 100 us per sample, or 10 kHz.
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
  // Moved to last_ before the interrupt, so that a transfer started at this same tick can continue
  // the run, and the tail of this one can still be mixed.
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
  // Rounded up, so a slot under way counts as played: 250 us into 100 us slots gives 3, exactly
  // 200 us gives 2.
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
  // The rest becomes a new run starting now: with 300 of 1000 played, the offset moves on by 300
  // and 700 slots remain.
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

void SoundBlaster::mix_transfer(const Transfer& t, int32_t* stereo, size_t frames,
                                uint64_t first_frame) const {
  // Frame n lies in slot floor((n * kPitHz * 1e6 - origin * rate * 1e6) / (period * kPitHz * rate)),
  // followed frame by frame as a quotient and remainder.
  const uint64_t rate = machine_.config().audio_rate_hz;
  // Times are in units of 1 / (rate * kPitHz * 1e6) second, which makes frames, ticks and slots
  // whole numbers. At 44.1 kHz and 100 us a frame advances about 0.227 slot, so step_q is 0 and
  // the remainder does the work.
  const u128 step = u128{kPitHz} * kMicrosPerSecond;
  const u128 origin = u128{t.origin_tick} * rate * kMicrosPerSecond;
  const uint64_t per_slot = uint64_t{t.period_us} * kPitHz * rate;
  const uint64_t step_q = static_cast<uint64_t>(step / per_slot);
  const uint64_t step_r = static_cast<uint64_t>(step % per_slot);
  const uint64_t last_slot = t.first_slot + t.length;
  size_t i = 0;
  u128 frame_time = u128{first_frame} * step;
  // Frames before the run's origin hear nothing of it.
  if (frame_time < origin) {
    // Rounded up to the first frame at or after the origin, because the unsigned subtraction for q
    // must not go below zero.
    const u128 skip = (origin - frame_time + step - 1) / step;
    if (skip >= frames) return;
    i = static_cast<size_t>(skip);
    frame_time += skip * step;
  }
  uint64_t q = static_cast<uint64_t>((frame_time - origin) / per_slot);
  uint64_t r = static_cast<uint64_t>((frame_time - origin) % per_slot);
  const Memory& mem = machine_.memory();
  for (; i < frames && q < last_slot; ++i) {
    // A chained transfer shares its run's origin, so frames that belong to earlier transfers of
    // the run are passed over here.
    if (q >= t.first_slot) {
      int32_t v = 0;
      if (!t.silence) {
        const uint32_t index = static_cast<uint32_t>(q - t.first_slot);
        // The offset wraps within its 64 KB page: offset FFFFh plus index 1 reads the page's first
        // byte.
        v = (int32_t{mem.read8(t.dma_base | ((t.dma_offset + index) & 0xFFFFu))} - 128) * kSampleScale;
      }
      stereo[i * 2] += v;
      stereo[i * 2 + 1] += v;
    }
    q += step_q;
    r += step_r;
    // Both r and step_r are below per_slot, so one subtraction is enough.
    if (r >= per_slot) {
      r -= per_slot;
      ++q;
    }
  }
}

void SoundBlaster::mix_into(int32_t* stereo, size_t frames, uint64_t first_frame) {
  if (!speaker_on_) return;
  // The last transfer's slots all lie before the current one's: they never meet in a frame.
  if (last_) mix_transfer(*last_, stereo, frames, first_frame);
  if (current_ && !halted_) mix_transfer(*current_, stereo, frames, first_frame);
}

}  // namespace pc
