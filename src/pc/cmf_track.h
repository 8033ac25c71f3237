// The Creative Music File (.cmf) as the FX driver reads it: the header, the 16-byte
// instrument records, and the music block, a MIDI track of delta-timed events whose times
// count in the header's clock ticks per second.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/memory.h"

namespace pc {

struct CmfHeader {
  static constexpr uint16_t kMinBytes = 0x26;  // through the instrument count
  static constexpr uint16_t kBytes = 0x28;     // version 1.1, with the basic tempo
  static constexpr uint16_t kInstrumentBytes = 16;

  uint16_t version = 0;
  uint16_t instrument_offset = 0;
  uint16_t music_offset = 0;
  uint16_t ticks_per_quarter = 0;
  uint16_t ticks_per_second = 0;
  uint16_t instrument_count = 0;

  // Reads `size_bytes` header bytes at `at`; nullopt unless they start with "CTMF" and hold
  // the instrument count.
  static std::optional<CmfHeader> parse(const Memory& mem, uint32_t at, uint16_t size_bytes);
};

// One event of the music block. Meta and system exclusive events carry no data here.
struct MidiEvent {
  uint8_t status = 0;  // 80h..EFh channel events, F0h/F7h system exclusive, FFh meta
  uint8_t data1 = 0, data2 = 0;
  uint8_t meta_type = 0;  // for FFh
  bool end_of_track() const { return status == 0xFF && meta_type == 0x2F; }
};

// Reads the music block from memory [begin, end), with running status. Reading stops cleanly
// at the end of the block, whatever the bytes say.
class MidiTrackReader {
 public:
  MidiTrackReader() = default;
  MidiTrackReader(const Memory* mem, uint32_t begin, uint32_t end)
      : mem_(mem), begin_(begin), end_(end), pos_(begin) {}

  void rewind() {
    pos_ = begin_;
    running_status_ = 0;
  }
  // The delta time before the next event; false at the end of the block.
  bool read_delta(uint32_t& ticks);
  // The next event; false at the end of the block or on an event without a status.
  bool read_event(MidiEvent& event);

 private:
  bool byte(uint8_t& v);
  bool variable_length(uint32_t& v);

  const Memory* mem_ = nullptr;
  uint32_t begin_ = 0, end_ = 0, pos_ = 0;
  uint8_t running_status_ = 0;
};

}  // namespace pc
