/*
 * Parses a Standard MIDI File from memory into one time-ordered event list and converts ticks to
 * seconds. read_midi walks the chunks with bounds-checked cursors, appends the events of each
 * track in turn and sorts them at the end. Malformed input throws MidiError, so a caller never
 * gets a partial result. MidiTempoMap relies on that sorted list and on the nonzero division that
 * read_midi guarantees.
 */
#include "media/midi_reader.h"

#include <algorithm>

namespace media {

namespace {

constexpr size_t kMaxFileBytes = 4u << 20;
constexpr uint16_t kMaxTracks = 256;
constexpr size_t kMaxEvents = 1000000;

// A reading position within [begin, end) of the whole file's bytes. Positions count from the start
// of the file, so error messages name file offsets even inside a chunk. It keeps a reference to
// the vector, which must outlive it.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, size_t begin, size_t end) : b_(b), pos_(begin), end_(end) {}
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= end_; }
  uint8_t byte(const char* what) {
    if (pos_ >= end_) fail(std::string(what) + " runs past the end of its chunk");
    return b_[pos_++];
  }
  // Reads n bytes, most significant first; n may be at most 4, or the top bits are lost.
  uint32_t be(int n, const char* what) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte(what);
    return v;
  }
  // Seven bits a byte, highest group first, with bit 7 set on all but the last. For example 81h
  // 48h gives 1 * 128 + 72 = 200.
  uint32_t variable(const char* what) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = byte(what);
      v = v << 7 | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    fail(std::string(what) + " is a variable-length number of more than 4 bytes");
  }
  void skip(uint32_t n, const char* what) {
    // Compared with the bytes left rather than by adding to pos_, so a huge length cannot wrap
    // around.
    if (n > end_ - pos_) fail(std::string(what) + " runs past the end of its chunk");
    pos_ += n;
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw MidiError("byte " + std::to_string(pos_) + ": " + what);
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_, end_;
};

// Program change (C0h) and channel pressure (D0h) carry one data byte, the other channel messages
// two.
int data_bytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

MidiFile read_midi(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > kMaxFileBytes) throw MidiError("the file is larger than 4 MiB");
  MidiFile out;
  Cursor head(bytes, 0, bytes.size());
  // The size test comes first, so the 14 bytes of the smallest header are known to be there before
  // any are read.
  if (bytes.size() < 14 || head.be(4, "the header") != 0x4D546864)
    throw MidiError("not a Standard MIDI File (no MThd chunk)");
  const uint32_t header_len = head.be(4, "the header");
  if (header_len < 6) head.fail("the header chunk is shorter than 6 bytes");
  out.format = static_cast<uint16_t>(head.be(2, "the header"));
  const uint32_t tracks = head.be(2, "the header");
  const uint32_t division = head.be(2, "the header");
  if (out.format > 1)
    throw MidiError("format " + std::to_string(out.format) + " is not supported (only 0 and 1)");
  if (tracks == 0 || tracks > kMaxTracks)
    throw MidiError("the header states " + std::to_string(tracks) + " tracks (1..256)");
  // With bit 15 set, the high byte is a negative frame rate and the low byte the ticks per frame.
  // E728h gives 256 - 231 = 25 frames of 40 ticks, or 1000 ticks a second. A rate of 29 stands for
  // 30 drop-frame and is counted as 30.
  if (division & 0x8000) {
    const int fps = 256 - static_cast<int>(division >> 8);
    out.smpte = true;
    out.division = static_cast<uint32_t>(fps == 29 ? 30 : fps) * (division & 0xFF);
  } else {
    out.division = division;
  }
  if (out.division == 0) throw MidiError("the header's time division is 0");
  // A header may be longer than the six bytes known here; the rest is passed over so that the
  // first chunk is found.
  head.skip(header_len - 6, "the header");

  size_t at = head.pos();
  uint16_t track = 0;
  // Ends when the stated tracks are read or fewer than 8 bytes, too few for a chunk header,
  // remain. Anything after the last stated track is ignored.
  while (track < tracks && at + 8 <= bytes.size()) {
    Cursor chunk(bytes, at, bytes.size());
    const uint32_t id = chunk.be(4, "a chunk header");
    const uint32_t len = chunk.be(4, "a chunk header");
    const size_t body = chunk.pos();
    if (len > bytes.size() - body)
      chunk.fail("a chunk of " + std::to_string(len) + " bytes runs past the end of the file");
    // Set before the events are parsed, so the next chunk is found even when a track ends ahead of
    // its chunk.
    at = body + len;
    if (id != 0x4D54726B) continue;  // an unknown chunk is skipped
    Cursor c(bytes, body, body + len);
    uint64_t tick = 0;
    // The last channel status in this track; 0 means there is none, which no real status byte can
    // be.
    uint8_t running = 0;
    while (!c.at_end()) {
      tick += c.variable("a delta time");
      uint8_t status = c.byte("an event");
      uint8_t first = 0;
      bool have_first = false;
      // Running status: a byte below 80h is already the first data byte of an event that repeats
      // the previous status. After 90h 3Ch 40h, the bytes 3Eh 40h after a delta time are another
      // note-on.
      if (status < 0x80) {
        if (!running) c.fail("an event without a status byte");
        first = status;
        have_first = true;
        status = running;
      }
      if (status == 0xFF) {
        const uint8_t type = c.byte("a meta event");
        const uint32_t n = c.variable("a meta event");
        // End of track stops the parsing even if bytes follow in the chunk. A track without it
        // ends with its chunk.
        if (type == 0x2F) {
          c.skip(n, "a meta event");
          break;
        }
        if (type == 0x51 && n == 3) {
          MidiFileEvent e;
          e.tick = tick;
          e.track = track;
          e.status = 0xFF;
          e.tempo_us_per_quarter = c.be(3, "a tempo event");
          if (e.tempo_us_per_quarter == 0) c.fail("a tempo of 0 microseconds per quarter");
          out.events.push_back(e);
        } else {
          c.skip(n, "a meta event");
          ++out.skipped_events;
        }
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        c.skip(c.variable("a system exclusive event"), "a system exclusive event");
        ++out.skipped_events;
        // A system exclusive event cancels running status, so the next channel event must state
        // its own.
        running = 0;
        continue;
      }
      if (status >= 0xF0) c.fail("system message " + std::to_string(status) + " inside a track");
      running = status;
      MidiFileEvent e;
      e.tick = tick;
      e.track = track;
      e.status = status;
      e.data1 = have_first ? first : c.byte("an event's data");
      if (data_bytes(status) == 2) e.data2 = c.byte("an event's data");
      // One test covers both bytes, since data2 stays 0 for messages with a single data byte.
      if ((e.data1 | e.data2) & 0x80) c.fail("an event's data byte above 127");
      out.events.push_back(e);
      if (out.events.size() > kMaxEvents) c.fail("more than 1000000 events");
    }
    out.end_tick = std::max(out.end_tick, tick);
    ++track;
  }
  if (track < tracks)
    throw MidiError("the header states " + std::to_string(tracks) + " tracks, the file holds " +
                    std::to_string(track));
  out.tracks = track;
  // Tracks were appended one after another; the stable sort keeps that order among events at the
  // same tick.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
  return out;
}

// Builds a list of tempo changes, each with the seconds elapsed at its tick, so a lookup needs
// just one of them. Events must be in tick order, or the unsigned tick difference would wrap.
MidiTempoMap::MidiTempoMap(const MidiFile& file) {
  // The default tempo is half a second a quarter. SMPTE ticks have a fixed length, so tempo events
  // are ignored for them.
  const double fixed = file.smpte ? 1.0 / file.division : 0.5 / file.division;
  changes_.push_back({0, 0.0, fixed});
  if (file.smpte) return;
  for (const MidiFileEvent& e : file.events) {
    if (e.status != 0xFF) continue;
    const Change& last = changes_.back();
    const double at = last.seconds + static_cast<double>(e.tick - last.tick) * last.seconds_per_tick;
    const double per_tick = e.tempo_us_per_quarter / 1e6 / file.division;
    // A change at the same tick replaces the earlier one, so ticks in the list strictly increase
    // and the first stays 0.
    if (e.tick == last.tick) changes_.back() = {e.tick, at, per_tick};
    else changes_.push_back({e.tick, at, per_tick});
  }
}

double MidiTempoMap::seconds(uint64_t tick) const {
  auto it = std::upper_bound(changes_.begin(), changes_.end(), tick,
                             [](uint64_t t, const Change& c) { return t < c.tick; });
  // The first change is at tick 0, so upper_bound never returns the beginning and it - 1 is valid.
  const Change& c = *(it - 1);
  return c.seconds + static_cast<double>(tick - c.tick) * c.seconds_per_tick;
}

}  // namespace media
