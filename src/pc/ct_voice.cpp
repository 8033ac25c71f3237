/*
 * Plays a chain of typed voice blocks through the Sound Blaster, one piece per interrupt. A
 * program calls the driver's entry with a function number in BX; initialising resets the card and
 * proves its interrupt, and starting output walks the blocks until one yields sound or silence.
 * The card's interrupt at the end of that piece leads back into advance, which sends the next one.
 * A status word in the program's memory tells it whether output is running.
 */
#include "pc/ct_voice.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/sound_blaster.h"

namespace pc {

namespace {

constexpr uint16_t kIsrOffset = 0x10;
constexpr int kResetPolls = 100;
constexpr uint32_t kPageBytes = 0x10000;  // a DMA transfer stays inside one 64 KiB page
constexpr uint32_t kMemoryEnd = Memory::kSize;

enum DspPort : uint16_t { kReset = 0x6, kReadData = 0xA, kWrite = 0xC, kDataAvailable = 0xE };

enum Block : uint8_t {
  kEnd = 0,
  kSoundData = 1,
  kContinuation = 2,
  kSilence = 3,
  kMarker = 4,
  kText = 5,
  kRepeatStart = 6,
  kRepeatEnd = 7,
  kExtended = 8,
  kNewFormat = 9,
};

// Turns a rate into 256 minus the sample period in microseconds, with the period rounded and held
// within 1..256. For 11025 Hz the period is 91, which gives 165. The rate must not be 0.
uint8_t time_constant_for(uint32_t rate_hz) {
  const uint32_t period_us = std::clamp<uint32_t>((1000000 + rate_hz / 2) / rate_hz, 1, 256);
  return static_cast<uint8_t>(256 - period_us);
}

}  // namespace

CtVoiceDriver::CtVoiceDriver(Machine& machine) : machine_(machine) {}

void CtVoiceDriver::install_entry(FarPtr entry) {
  entry_ = entry;
  isr_ = entry + kIsrOffset;
  machine_.define_routine(
      entry_, [this](Regs& r) { call(r); }, "ct-voice driver");
  machine_.define_routine(
      isr_, [this](Regs&) { on_interrupt(); }, "ct-voice interrupt");
}

// Dispatches on BX. AX carries the argument in and the result out; the other registers return as
// they came, and an unknown function leaves AX unchanged too. Functions that touch the card, apart
// from initialising, do nothing to it until initialisation has succeeded.
void CtVoiceDriver::call(Regs& regs) {
  machine_.trace().record(trace_key::kVoiceCalls, regs.bx);
  const Regs in = regs;
  uint16_t ax = in.ax;
  switch (in.bx) {
    case 0:
      ax = kVersion;
      break;
    case 1:
      port_ = in.ax;
      break;
    case 2:
      irq_ = in.ax;
      break;
    case 3:
      ax = initialise();
      break;
    case 4:
      if (initialised_) dsp_write(in.ax ? 0xD1 : 0xD3);
      break;
    case 5:
      status_ = FarPtr{in.es, in.di};
      has_status_ = true;
      break;
    case 6:
      if (initialised_) {
        start_output(FarPtr{in.es, in.di});
        ax = 0;
      } else {
        ax = 1;
      }
      break;
    case 7:
      ax = 1;
      break;
    case 8:
      if (initialised_) stop_output();
      break;
    case 9:
      if (initialised_) terminate();
      break;
    default:
      break;
  }
  regs = in;
  regs.ax = ax;
}

// The PC's two interrupt controllers use separate vector ranges: IRQ 5 is vector 0Dh, IRQ 10 is
// 72h.
uint8_t CtVoiceDriver::irq_vector() const {
  return static_cast<uint8_t>(irq_ < 8 ? 0x08 + irq_ : 0x70 + (irq_ - 8));
}

void CtVoiceDriver::dsp_write(uint8_t value) { machine_.out8(static_cast<uint16_t>(port_ + kWrite), value); }

uint16_t CtVoiceDriver::initialise() {
  if (initialised_) terminate();
  machine_.out8(static_cast<uint16_t>(port_ + kReset), 1);
  machine_.out8(static_cast<uint16_t>(port_ + kReset), 0);
  bool ready = false;
  for (int i = 0; i < kResetPolls && !ready; ++i)
    ready = (machine_.in8(static_cast<uint16_t>(port_ + kDataAvailable)) & 0x80) != 0;
  // The data port is read only once the card says a byte is waiting, and that byte must be the
  // ready answer to the reset.
  if (!ready || machine_.in8(static_cast<uint16_t>(port_ + kReadData)) != SoundBlaster::kReadyByte)
    return kInitNoCard;
  if (irq_ > 15) return kInitNoInterrupt;

  // Ask the card for an interrupt and see whether it arrives on our vector.
  hooked_previous_ = machine_.vector(irq_vector());
  machine_.set_vector(irq_vector(), isr_);
  irq_seen_ = false;
  dsp_write(0xF2);
  // The flag is set by on_interrupt and tested straight after the command, so the check passes
  // only if the handler has already run by then. On failure the old vector goes back, since
  // terminate will not be called for a driver that never initialised.
  if (!irq_seen_) {
    machine_.set_vector(irq_vector(), hooked_previous_);
    return kInitNoInterrupt;
  }
  initialised_ = true;
  return 0;
}

void CtVoiceDriver::terminate() {
  stop_output();
  dsp_write(0xD3);
  // The old vector is restored only while ours is still in place; otherwise a handler hooked later
  // by someone else would be cut off.
  if (machine_.vector(irq_vector()) == isr_) machine_.set_vector(irq_vector(), hooked_previous_);
  initialised_ = false;
}

void CtVoiceDriver::on_interrupt() {
  machine_.in8(static_cast<uint16_t>(port_ + kDataAvailable));  // acknowledge
  irq_seen_ = true;
  // The test interrupt during initialisation arrives with nothing playing and must not walk any
  // blocks.
  if (playing_) advance();
  machine_.out8(0x20, 0x20);  // end of interrupt
}

void CtVoiceDriver::set_status(uint16_t value) {
  if (has_status_) machine_.memory().write16(status_, value);
}

// Ends any running output first, then forgets formats and loops so that nothing carries over from
// the previous voice. The block address is kept as a linear one, so the chain can run past a
// segment's 64 KiB.
void CtVoiceDriver::start_output(FarPtr blocks) {
  stop_output();
  playing_ = true;
  block_ = blocks.linear();
  sound_left_ = silence_left_ = 0;
  have_format_ = have_extended_ = repeating_ = false;
  // The status is set before advance, which may find nothing to play and write 0 at once; in the
  // other order that 0 would be overwritten.
  set_status(kStatusPlaying);
  advance();
}

void CtVoiceDriver::stop_output() {
  if (!playing_) return;
  dsp_write(0xD0);
  playing_ = false;
  set_status(0);
}

// Used when the chain runs out. No piece is under way at that point, so unlike stop_output it
// sends the card no command.
void CtVoiceDriver::end_output() {
  playing_ = false;
  set_status(0);
}

// Starts the longest piece that stays inside the current DMA page. With 300h bytes left at 1FF00h
// it sends 100h bytes, and the next interrupt sends the other 200h from 20000h. The caller makes
// sure some bytes are left.
void CtVoiceDriver::play_chunk() {
  const uint32_t in_page = kPageBytes - (sound_at_ & 0xFFFF);
  const uint32_t n = std::min(sound_left_, in_page);
  // The DMA controller and the card both take the length minus one, so a full 65536 bytes fits in
  // 16 bits as FFFFh.
  const auto count = static_cast<uint16_t>(n - 1);
  // DMA channel 1: mask, single transfer memory to card, address, page, count, unmask.
  machine_.out8(0x0A, 0x05);
  machine_.out8(0x0C, 0x00);
  machine_.out8(0x0B, 0x49);
  machine_.out8(0x02, static_cast<uint8_t>(sound_at_));
  machine_.out8(0x02, static_cast<uint8_t>(sound_at_ >> 8));
  machine_.out8(0x83, static_cast<uint8_t>(sound_at_ >> 16));
  machine_.out8(0x03, static_cast<uint8_t>(count));
  machine_.out8(0x03, static_cast<uint8_t>(count >> 8));
  machine_.out8(0x0A, 0x01);
  // The position moves on before the card gets its commands, so an interrupt that follows finds
  // only what is still to be played.
  sound_at_ += n;
  sound_left_ -= n;
  dsp_write(0x40);
  dsp_write(time_constant_);
  dsp_write(0x14);
  dsp_write(static_cast<uint8_t>(count));
  dsp_write(static_cast<uint8_t>(count >> 8));
}

void CtVoiceDriver::silence_chunk() {
  // One command covers at most 65536 samples; a silence of 100000 goes out as 65536 and then
  // 34464.
  const uint32_t n = std::min<uint32_t>(silence_left_, kPageBytes);
  const auto count = static_cast<uint16_t>(n - 1);
  silence_left_ -= n;
  dsp_write(0x40);
  dsp_write(time_constant_);
  dsp_write(0x80);
  dsp_write(static_cast<uint8_t>(count));
  dsp_write(static_cast<uint8_t>(count >> 8));
}

// Finishes what is left of the current sound or silence before it reads another block. Blocks that
// take time only fill in the remaining counts, and the next turn of the loop starts the piece and
// returns. An end block, a bad address or too many blocks in a row without output end the voice.
void CtVoiceDriver::advance() {
  const Memory& mem = machine_.memory();
  for (int blocks = 0; blocks < kMaxSilentBlocks; ++blocks) {
    if (sound_left_ > 0) return play_chunk();
    if (silence_left_ > 0) return silence_chunk();
    if (block_ >= kMemoryEnd) break;
    const uint8_t type = mem.read8(block_);
    if (type == kEnd) break;
    const uint32_t length = mem.read8(block_ + 1) | (uint32_t{mem.read8(block_ + 2)} << 8) |
        (uint32_t{mem.read8(block_ + 3)} << 16);
    const uint32_t data = block_ + 4;
    const uint32_t next = data + length;
    if (next > kMemoryEnd) break;  // a damaged length: the block would leave memory
    // Moved on before the block is handled, so that a repeat end can replace it with the loop's
    // start, and a block too short for its type is simply passed over.
    block_ = next;

    // A sound block: `bytes` at `at` in the current format.
    auto sound = [&](uint32_t at, uint32_t bytes) {
      if (bytes == 0) return;
      time_constant_ = format_tc_;
      timed_in_repeat_ = true;
      if (format_plays_) {
        sound_at_ = at;
        sound_left_ = bytes;
      } else {
        // Data the driver does not play becomes silence of the same duration, so later blocks keep
        // their timing. With two samples per byte, 1000 bytes turn into 2000 silent samples.
        const uint64_t samples =
            uint64_t{bytes} * format_samples_per_byte_num_ / format_samples_per_byte_den_;
        silence_left_ = static_cast<uint32_t>(std::min<uint64_t>(samples, 0xFFFFFFFFu));
      }
    };

    switch (type) {
      case kSoundData: {
        if (length < 2) break;
        uint8_t tc = mem.read8(data), pack = mem.read8(data + 1);
        bool mono = true;
        // An extended block replaces the rate and packing of the next sound block only; that
        // block's own two bytes are then ignored.
        if (have_extended_) {
          tc = extended_tc_;
          pack = extended_pack_;
          mono = extended_mode_ == 0;
          have_extended_ = false;
        }
        have_format_ = true;
        format_tc_ = tc;
        format_plays_ = pack == 0 && mono;
        // ADPCM packings hold 2, 3 or 4 samples per byte.
        format_samples_per_byte_num_ = pack <= 3 ? (pack == 0 ? 1u : pack + 1u) : 1u;
        format_samples_per_byte_den_ = 1;
        sound(data + 2, length - 2);
        break;
      }
      case kContinuation:
        // A continuation has no format of its own and reuses the last one; before any format is
        // known it is skipped.
        if (have_format_) sound(data, length);
        break;
      case kSilence:
        if (length < 3) break;
        time_constant_ = mem.read8(data + 2);
        // The stored length is one less than the real one. Widening it first lets FFFFh become
        // 65536 instead of wrapping to 0.
        silence_left_ = uint32_t{mem.read16(data)} + 1;
        timed_in_repeat_ = true;
        break;
      case kMarker:
        // A marker of 0 is not passed on, because 0 in the status word tells the program that
        // output has ended.
        if (length >= 2 && mem.read16(data) != 0) set_status(mem.read16(data));
        break;
      case kRepeatStart:
        if (length < 2) break;
        repeating_ = true;
        timed_in_repeat_ = false;
        repeat_start_ = next;
        // This counts the returns, not the passes: 2 plays the section three times, and FFFFh
        // repeats it until output is stopped. There is one set of loop variables, so a second
        // repeat start replaces the first.
        repeat_left_ = mem.read16(data);
        break;
      case kRepeatEnd:
        // Back to the start while repeats are left, unless the loop took no time at all.
        if (repeating_ && timed_in_repeat_ && repeat_left_ != 0) {
          if (repeat_left_ != 0xFFFF) --repeat_left_;
          block_ = repeat_start_;
          // Each pass must again produce sound or silence before the loop may go round once more.
          timed_in_repeat_ = false;
        } else {
          repeating_ = false;
        }
        break;
      case kExtended:
        if (length < 4) break;
        have_extended_ = true;
        // Only the high byte of the 16-bit time constant is used: A500h gives A5h.
        extended_tc_ = static_cast<uint8_t>(mem.read16(data) >> 8);
        extended_pack_ = mem.read8(data + 2);
        extended_mode_ = mem.read8(data + 3);
        break;
      case kNewFormat: {
        if (length < 12) break;
        const uint32_t rate = mem.read32(data);
        const uint8_t bits = mem.read8(data + 4), channels = mem.read8(data + 5);
        const uint16_t codec = mem.read16(data + 6);
        if (rate == 0 || bits == 0 || channels == 0) break;
        have_format_ = true;
        format_tc_ = time_constant_for(rate);
        format_plays_ = bits == 8 && channels == 1 && codec == 0;
        format_samples_per_byte_num_ = 8;
        // A sample here covers all channels: 16 bits in stereo take 32 bits, so 4000 bytes last
        // 4000 x 8 / 32 = 1000 samples.
        format_samples_per_byte_den_ = uint32_t{bits} * channels;
        sound(data + 12, length - 12);
        break;
      }
      default:  // text and unknown blocks
        break;
    }
  }
  end_output();
}

}  // namespace pc
