// The CT-VOICE driver: a far routine in a code segment of the program (the boot code puts it at
// the address the program's image reserves for it), called with the function number in BX.
// It drives the Sound Blaster through its ports, its DMA channel and its interrupt, and plays
// Creative Voice File blocks from memory in the background, keeping the status word it was
// given non-zero while output runs and zero once it has ended.
//
// Functions: 0 version (AX), 1 base port (AX), 2 interrupt (AX), 3 initialise (AX = 0 when the
// card answered at the port and interrupted on the interrupt, 1 no card at the port, 3 no
// interrupt), 4 speaker (AX = 1 on, 0 off), 5 status word address (ES:DI), 6 start output of
// the blocks at ES:DI, 7 recording (not available: AX = 1), 8 stop output, 9 terminate.
// Every register but AX comes back as passed. Before a successful initialisation, 4, 6, 8 and 9
// have no effect, so the entry is harmless on a machine without a card.
//
// Blocks: 0 end, 1 sound data (time constant, packing, samples), 2 continuation, 3 silence,
// 4 marker (a non-zero marker number is written to the status word), 5 text, 6 repeat start
// (count + 1 times, FFFFh endlessly), 7 repeat end, 8 extended (time constant, packing and mode
// for the next sound data block), 9 new format (rate, bits, channels, codec). 8-bit unsigned
// mono sound plays; other packings and formats pass as silence of their duration; unknown
// block types are skipped. A block reaching past the end of memory ends the output, and so
// does a run of blocks that takes no time (an empty endless repeat).
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/device.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;

class CtVoiceDriver final : public Device {
 public:
  static constexpr uint16_t kVersion = 0x0201;
  static constexpr uint16_t kStatusPlaying = 0xFFFF;
  static constexpr uint16_t kInitNoCard = 1;
  static constexpr uint16_t kInitNoInterrupt = 3;
  // Blocks read without any output before the driver gives up on the data.
  static constexpr int kMaxSilentBlocks = 4096;

  explicit CtVoiceDriver(Machine& machine);

  // Places the driver's routine at `entry` (and its interrupt handler just behind it).
  void install_entry(FarPtr entry);
  FarPtr entry() const { return entry_; }

  bool initialised() const { return initialised_; }
  bool output_running() const { return playing_; }

 private:
  void call(Regs& regs);
  uint16_t initialise();
  void terminate();
  void start_output(FarPtr blocks);
  void stop_output();
  void on_interrupt();
  // Reads blocks until one gives the card something to play; ends the output otherwise.
  void advance();
  void end_output();
  void play_chunk();
  void silence_chunk();
  void set_status(uint16_t value);
  void dsp_write(uint8_t value);
  uint8_t irq_vector() const;

  Machine& machine_;
  FarPtr entry_;
  FarPtr isr_;
  uint16_t port_ = 0x220;
  uint16_t irq_ = 7;
  bool initialised_ = false;
  FarPtr hooked_previous_;
  bool irq_seen_ = false;
  FarPtr status_;
  bool has_status_ = false;

  // Output state.
  bool playing_ = false;
  uint32_t block_ = 0;  // linear address of the next block
  uint32_t sound_at_ = 0, sound_left_ = 0;
  uint32_t silence_left_ = 0;
  uint8_t time_constant_ = 0;
  // Format of the last sound block, for continuation blocks.
  bool have_format_ = false, format_plays_ = false;
  uint8_t format_tc_ = 0;
  uint32_t format_samples_per_byte_num_ = 1, format_samples_per_byte_den_ = 1;
  // Pending extended block.
  bool have_extended_ = false;
  uint8_t extended_tc_ = 0, extended_pack_ = 0, extended_mode_ = 0;
  // Repeat loop.
  bool repeating_ = false, timed_in_repeat_ = false;
  uint32_t repeat_start_ = 0;
  uint16_t repeat_left_ = 0;
};

}  // namespace pc
