// Test support: Standard MIDI Files built event by event.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testing_support {

// Collects a track's events as raw bytes in call order; each adding call returns the track so that
// calls can be chained.
class MidiTrack {
 public:
  // An event `delta` ticks after the previous one.
  MidiTrack& event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    variable(delta);
    data_.insert(data_.end(), bytes);
    return *this;
  }
  // The tempo is stored as three bytes, high byte first: 500000 (120 bpm) becomes 07 A1 20. Bits
  // above the 24th are dropped.
  MidiTrack& tempo(uint32_t delta, uint32_t us_per_quarter) {
    return event(delta,
                 {0xFF, 0x51, 0x03, static_cast<uint8_t>(us_per_quarter >> 16),
                  static_cast<uint8_t>(us_per_quarter >> 8), static_cast<uint8_t>(us_per_quarter)});
  }
  // The length is the delta of the note-off, so the next event's delta counts from this note's
  // end: note(96, 0, 60, 12) followed by delta 180 starts the second note at tick 288. The channel
  // must be 0 to 15, or it would change the status bits.
  MidiTrack& note(uint32_t delta, uint8_t channel, uint8_t key, uint32_t length, uint8_t velocity = 100) {
    event(delta, {static_cast<uint8_t>(0x90 | channel), key, velocity});
    return event(length, {static_cast<uint8_t>(0x80 | channel), key, 0});
  }
  std::vector<uint8_t> chunk() const {
    std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
    std::vector<uint8_t> body = data_;
    // The end-of-track event goes into a copy, so chunk() can be called again or more events added
    // afterwards. The length counts it but not the eight header bytes.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    const auto n = static_cast<uint32_t>(body.size());
    out.insert(out.end(),
               {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

 private:
  // Seven bits a byte, collected lowest group first and written out in reverse, with the top bit
  // set on all but the last: 180 becomes 81 34. Five bytes hold any 32-bit value.
  void variable(uint32_t v) {
    uint8_t b[5];
    int n = 0;
    b[n++] = v & 0x7F;
    while (v >>= 7) b[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) data_.push_back(b[--n]);
  }
  std::vector<uint8_t> data_;
};

// Format and track count are written as single low bytes, so at most 255 tracks can be given.
inline std::vector<uint8_t> midi_file(uint16_t format, uint16_t division,
                                      const std::vector<MidiTrack>& tracks) {
  std::vector<uint8_t> out = {'M',
                              'T',
                              'h',
                              'd',
                              0,
                              0,
                              0,
                              6,
                              0,
                              static_cast<uint8_t>(format),
                              0,
                              static_cast<uint8_t>(tracks.size()),
                              static_cast<uint8_t>(division >> 8),
                              static_cast<uint8_t>(division)};
  for (const auto& t : tracks) {
    const auto c = t.chunk();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace testing_support
