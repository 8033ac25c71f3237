// The FX driver: a resident music program, loaded before the main program, reached at INT 64h
// with "FXDRIVER" 12h bytes past its entry. It plays Creative Music Files on the FM chip,
// clocked by timer interrupt 08h.
//
// Memory: a DOS memory block of its own (PSP, then a paragraph of code and data, then the song
// buffer) and its environment block. Songs are read only through INT 21h file calls, so
// whoever answers INT 21h (the program's redirector) serves them.
//
// Functions (AX; arguments in BX, CX, DX; every register except a result in BX is kept):
//   14h  BX:CX = file name: look at the song; BX = its instrument count N, 0 when the file
//        cannot be opened, is no CMF song or does not fit the song buffer.
//   15h  BX = 16, the bytes of one item area: one instrument record.
//   10h  BX = item i, CX = segment of its area: instrument i lives there from now on.
//   00h  BX:CX = file name: read the song: instrument i into area i, the music into the song
//        buffer. Every program change of the music reads its record from the area again.
//   18h  BX bit 0: the song loops (1) or plays once (0).
//   04h  start the song from its beginning.   01h audible.   03h silent (the song goes on).
//   19h  fade the music out over kFadeTicks; playback then ends.
//   12h  BX = 1 while the song plays, 0 once it has ended (after a fade, or its last event
//        without looping). Each call is a poll point: time moves on while a caller waits.
//   05h  stop everything.   13h  stop, unhook 08h and 64h, free the PSP block (INT 21h 49h).
//
// Timing: the song's ticks run at the header's clock ticks per second against virtual time,
// whatever rate the timer is programmed to. At each timer interrupt the driver takes on the
// events due before the next one and plays each at its exact moment.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/cmf_track.h"
#include "pc/device.h"
#include "pc/fm_sequencer.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;

class FxDriver final : public Device {
 public:
  static constexpr uint8_t kVector = 0x64;
  static constexpr uint16_t kSignatureOffset = 0x12;
  static constexpr uint16_t kItemBytes = 16;
  // The music block of any song the program can hand over: its loaders serve at most 65535
  // bytes, so a 64 KiB buffer plays every song they allow.
  static constexpr uint16_t kSongBufferParas = 0x1000;
  static constexpr uint32_t kMaxMusicBytes = 0xFFFF;  // one DOS read
  static constexpr uint16_t kResidentParas = 0x10 + 0x10 + kSongBufferParas;
  static constexpr uint64_t kFadeTicks = 2 * kPitHz;  // two seconds
  static constexpr const char* kProgramName = "FXDRIVER.COM";

  explicit FxDriver(Machine& machine);
  ~FxDriver() override;

  uint16_t psp() const { return psp_; }
  uint16_t environment() const { return env_; }
  FarPtr entry() const { return entry_; }
  bool resident() const { return resident_; }
  // True while INT 64h leads to this driver's entry, so a caller looking there finds its
  // signature: what a program checks before it uses the driver.
  bool signature_at_vector() const;
  bool song_loaded() const { return loaded_; }
  bool playing() const { return playing_; }
  bool audible() const { return audible_; }
  bool looping() const { return looping_; }
  bool fading() const { return fading_; }
  uint16_t ticks_per_second() const { return header_.ticks_per_second; }

 private:
  void call(Regs& regs);
  void on_timer();
  uint16_t inspect_song(FarPtr name);
  bool read_song(FarPtr name);
  bool read_instrument(uint16_t index, FmSequencer::Instrument& out) const;
  void start();
  void stop_playback();
  void stop_all();
  void remove();
  // Plays the events due now and arranges for the next one before the horizon.
  void run_due();
  void arm();
  // The song reached its end: starts the next pass when looping; false when playback ended.
  bool end_of_pass();
  uint64_t due_tick(uint64_t song_tick) const;
  void apply_volume();
  Regs dos(Regs r);

  Machine& machine_;
  uint16_t psp_ = 0, env_ = 0;
  uint16_t code_seg_ = 0, song_seg_ = 0;
  FarPtr entry_, timer_entry_;
  FarPtr previous_timer_, previous_entry_;
  bool resident_ = false;

  CmfHeader header_;
  std::vector<uint16_t> items_;  // segment of each item area, 0 = not given
  bool loaded_ = false;
  uint32_t song_bytes_ = 0;
  FmSequencer sequencer_;
  MidiTrackReader track_;

  bool looping_ = false;
  bool audible_ = false;
  bool playing_ = false;
  bool fading_ = false;
  uint64_t fade_start_tick_ = 0;
  uint64_t start_tick_ = 0;     // virtual time the song started
  uint64_t passes_ticks_ = 0;   // song ticks of the passes before this one
  uint64_t song_tick_ = 0;      // song time of the next event
  uint64_t horizon_tick_ = 0;   // time of the next timer interrupt
  uint64_t pending_event_ = 0;  // clock event of the next song event, 0 none
};

}  // namespace pc
