// A bounded reader of Standard MIDI Files (format 0 and 1): the header, every track's
// events with running status, merged into one list in time order. It refuses what it cannot
// read, naming the byte: a file over 4 MiB, more than 256 tracks or 1 000 000 events, a
// chunk or event running past its end, format 2, an event without a status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

struct MidiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MidiFileEvent {
  uint64_t tick = 0;  // from the start, in the file's division
  uint16_t track = 0;
  uint8_t status = 0;  // 80h..EFh channel events; FFh meta (tempo only is kept)
  uint8_t data1 = 0, data2 = 0;
  uint32_t tempo_us_per_quarter = 0;  // for a tempo meta event (FFh 51h)
};

struct MidiFile {
  uint16_t format = 0;
  uint16_t tracks = 0;
  // Ticks per quarter note; or, for SMPTE time, ticks per second (smpte = true).
  uint32_t division = 0;
  bool smpte = false;
  std::vector<MidiFileEvent> events;  // by tick; at one tick in file order (track, then position)
  uint64_t end_tick = 0;              // the latest end-of-track
  size_t skipped_events = 0;          // system exclusive and meta events other than tempo
};

MidiFile read_midi(const std::vector<uint8_t>& bytes);

// Seconds from the start for each tick, following the tempo events (500000 us per quarter
// until the first).
class MidiTempoMap {
 public:
  explicit MidiTempoMap(const MidiFile& file);
  double seconds(uint64_t tick) const;

 private:
  struct Change {
    uint64_t tick;
    double seconds;
    double seconds_per_tick;
  };
  std::vector<Change> changes_;
};

}  // namespace media
