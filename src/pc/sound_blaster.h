// The Sound Blaster's digital sound processor (DSP) at the configured base port, as a
// version 2.01 card: reset at +6, read data at +Ah, command/data at +Ch (always ready), data
// available at +Eh (reading it acknowledges the interrupt). Plays 8-bit unsigned mono samples
// by single-cycle DMA on channel 1 at the rate of its time constant, raising its interrupt at
// the end of each transfer; the FM chip at +8/+9 is the OplChip. The card answers only at
// MachineConfig::sb_port and interrupts only on MachineConfig::sb_irq.
//
// Sample timing is exact in virtual time: sample k of a run of back-to-back transfers starts
// at origin + k * (256 - time constant) microseconds, and a transfer that starts the moment the
// previous one ended continues the run without a gap.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "pc/device.h"
#include "pc/mixer.h"

namespace pc {

class Machine;
class DmaController;

namespace trace_key {
inline constexpr std::string_view kDspCommands = "sb_dsp_commands";  // every DSP command byte
}  // namespace trace_key

class SoundBlaster final : public Device, public AudioSource {
 public:
  static constexpr uint8_t kDmaChannel = 1;
  static constexpr uint8_t kReadyByte = 0xAA;
  static constexpr uint8_t kVersionMajor = 2, kVersionMinor = 1;

  SoundBlaster(Machine& machine, DmaController& dma);

  bool speaker_on() const { return speaker_on_; }
  bool playing() const { return current_.has_value() && !halted_; }
  uint8_t time_constant() const { return time_constant_; }
  uint64_t irq_count() const { return irq_count_; }

  void mix_into(int32_t* stereo, size_t frames, uint64_t first_frame) override;

 private:
  // One transfer: `length` samples in slots [first_slot, first_slot + length) of a run that
  // starts at origin_tick; silence transfers play no memory.
  struct Transfer {
    uint64_t origin_tick = 0;
    uint64_t first_slot = 0;
    uint32_t length = 0;
    uint32_t period_us = 256;
    bool silence = false;
    uint32_t dma_base = 0;    // linear address of the page (page << 16)
    uint16_t dma_offset = 0;  // address register at the start
    uint64_t end_tick() const;
  };

  void reset();
  void write_command(uint8_t value);
  void run_command();
  void start_transfer(uint32_t length, bool silence);
  void finish_transfer();
  void halt();
  void resume();
  void mix_transfer(const Transfer& t, int32_t* stereo, size_t frames, uint64_t first_frame) const;
  void raise_irq();

  Machine& machine_;
  DmaController& dma_;
  uint16_t port_;
  uint8_t irq_;
  bool reset_high_ = false;
  std::deque<uint8_t> out_queue_;
  uint8_t last_read_ = 0xFF;
  uint8_t command_ = 0;
  uint8_t args_[2] = {};
  int args_needed_ = 0, args_have_ = 0;
  bool speaker_on_ = false;
  uint8_t time_constant_ = 0;
  std::optional<Transfer> current_;
  std::optional<Transfer> last_;  // the transfer that ended last: its final samples still sound
  bool halted_ = false;
  uint64_t halted_slot_ = 0;  // first slot not played when halted
  uint64_t end_event_ = 0;
  uint64_t irq_count_ = 0;
};

}  // namespace pc
