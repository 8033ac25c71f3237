// Writes Creative Music Files (.cmf) from a small note list: the header, one 16-byte record
// per instrument, and a MIDI-style music block. Notes end with a note-on of velocity 0, never
// with a note-off (80h) event, so every CMF player reads them the same way.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

// An FM instrument as the chip's registers for one voice: modulator and carrier.
struct FmInstrument {
  uint8_t mod_characteristic = 0x01, car_characteristic = 0x01;    // 20h: AM/VIB/EG/KSR/MULT
  uint8_t mod_level = 0x10, car_level = 0x00;                      // 40h: KSL/total level
  uint8_t mod_attack_decay = 0xF2, car_attack_decay = 0xF2;        // 60h
  uint8_t mod_sustain_release = 0x54, car_sustain_release = 0x54;  // 80h
  uint8_t mod_wave = 0, car_wave = 0;                              // E0h
  uint8_t feedback_connection = 0x08;                              // C0h

  // The record as the file holds it (CMF order, five bytes of padding).
  std::array<uint8_t, 16> record() const;
};

struct CmfNote {
  uint32_t start_tick = 0;
  uint32_t length_ticks = 1;
  uint8_t channel = 0;     // 0..15
  uint8_t key = 60;        // MIDI key
  uint8_t velocity = 100;  // 1..127
};

struct CmfProgramChange {
  uint32_t tick = 0;
  uint8_t channel = 0;
  uint8_t instrument = 0;
};

struct CmfSong {
  uint16_t ticks_per_second = 96;  // the unit of every tick below
  uint16_t ticks_per_quarter = 48;
  uint16_t tempo = 0;  // the header's basic tempo field; informational
  std::vector<FmInstrument> instruments;
  std::vector<CmfProgramChange> programs;  // each channel starts on instrument 0 otherwise
  std::vector<CmfNote> notes;
  bool rhythm_mode = false;   // channels 11..15 are percussion
  uint32_t length_ticks = 0;  // where the track ends; 0: at the end of the last note
  std::string title, composer, remarks;
};

// More music than a CMF file the program loads holds (65535 bytes).
struct CmfTooLong : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The longest wait between two events a song's reader takes: a number of four bytes of seven bits.
inline constexpr uint32_t kCmfMaxGapTicks = (1u << 28) - 1;

// Throws std::invalid_argument naming the defect: no instruments, a channel above 15, a key or
// velocity above 127, a velocity of 0, a program change to a missing instrument, a zero tick
// rate, a note that ends past 2^32 ticks, a wait of more than kCmfMaxGapTicks between events
// (what the reader cannot read is never written); CmfTooLong for more than 65535 bytes of file.
std::vector<uint8_t> write_cmf(const CmfSong& song);

// Seconds to ticks of the song, rounded.
uint32_t cmf_ticks(const CmfSong& song, double seconds);

}  // namespace media
