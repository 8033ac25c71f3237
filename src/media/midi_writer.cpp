/*
 * Serialises a song into a single-track MIDI file and its instruments into a fixed-size bank.
 * write_midi checks the limits, settles the channel mapping, gathers the events with absolute
 * ticks, sorts them and only then turns the ticks into delta times. write_ibk is independent of
 * it, but both number instruments by their place in the song's list, so the bank must be made from
 * that same list for the program changes to match.
 */
#include "media/midi_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "media/variable_length.h"

namespace media {

namespace {

// Appends the low `bytes` bytes of v, most significant first, as MIDI chunk fields need.
void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A channel message with its absolute tick; `size` says how many of the three bytes are written, 2
// for a program change.
struct TimedEvent {
  uint64_t tick;
  int order;  // at one tick: note ends, then program changes, then note starts (as the CMF writer)
  std::array<uint8_t, 3> bytes;
  int size;
};

constexpr uint8_t kPercussionChannel = 9;

}  // namespace

std::vector<uint8_t> write_midi(const CmfSong& song) {
  // The division field has 15 bits for ticks a quarter; bit 15 would mark SMPTE time.
  if (song.ticks_per_second == 0 || song.ticks_per_second > 0x7FFF)
    throw std::invalid_argument("a MIDI file counts 1 .. 32767 ticks a quarter, not " +
                                std::to_string(song.ticks_per_second));
  if (song.instruments.size() > 128)
    throw std::invalid_argument("the song has " + std::to_string(song.instruments.size()) +
                                " instruments; a MIDI file's programs and an .ibk bank hold 128");
  // Song build plays MIDI channel 10 as percussion: a song's channel 10 moves to a free one.
  std::array<bool, 16> used{};
  // Channels index arrays of 16 here without a check, so notes and programs must carry channels
  // 0..15.
  for (const auto& n : song.notes) used[n.channel] = true;
  for (const auto& p : song.programs) used[p.channel] = true;
  // Starts as the identity; only the percussion channel's entry can change. `used` goes on
  // describing the song's own channels, so later loops look them up through this table.
  std::array<uint8_t, 16> channel_of{};
  for (uint8_t c = 0; c < 16; ++c) channel_of[c] = c;
  if (used[kPercussionChannel]) {
    auto free = std::find(used.begin() + kPercussionChannel + 1, used.end(), false);
    if (free == used.end())
      throw std::invalid_argument("the song uses all 16 channels; channel 10 would play as percussion");
    channel_of[kPercussionChannel] = static_cast<uint8_t>(free - used.begin());
  }
  std::vector<TimedEvent> events;
  // Full volume, so song build keeps each note's velocity as it is (its default is 100 of 127).
  for (uint8_t c = 0; c < 16; ++c)
    if (used[c]) events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | channel_of[c]), 7, 127}, 3});
  // Added after the volume events with the same order value, so the stable sort keeps volume ahead
  // of a program change at tick 0.
  for (const auto& p : song.programs)
    events.push_back({p.tick, 1, {static_cast<uint8_t>(0xC0 | channel_of[p.channel]), p.instrument, 0}, 2});
  uint64_t end = song.length_ticks;
  for (const auto& n : song.notes) {
    const auto c = channel_of[n.channel];
    events.push_back({n.start_tick, 2, {static_cast<uint8_t>(0x90 | c), n.key, n.velocity}, 3});
    // Widened before adding, so a late start plus a long note does not wrap at 32 bits.
    const uint64_t off = uint64_t{n.start_tick} + n.length_ticks;
    events.push_back({off, 0, {static_cast<uint8_t>(0x80 | c), n.key, 0x40}, 3});
    end = std::max(end, off);
  }
  // Ending notes first lets a key that is struck again at the very tick it was released sound,
  // instead of being cut by the earlier note's end.
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  std::vector<uint8_t> track;
  // One quarter a second: a tick is one tick of the song's clock.
  track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
  if (!song.title.empty()) {
    track.insert(track.end(), {0x00, 0xFF, 0x03});
    put_variable_length(track, static_cast<uint32_t>(song.title.size()));
    track.insert(track.end(), song.title.begin(), song.title.end());
  }
  uint64_t now = 0;
  // Writes the delta time from the previous event; the difference is unsigned, so ticks must not
  // go backwards.
  auto wait_until = [&](uint64_t tick) {
    put_variable_length(track, static_cast<uint32_t>(std::min<uint64_t>(tick - now, 0x0FFFFFFF)));
    now = tick;
  };
  for (const auto& e : events) {
    wait_until(e.tick);
    track.insert(track.end(), e.bytes.begin(), e.bytes.begin() + e.size);
  }
  // The end-of-track event waits until the song's full length, which keeps silence after the last
  // note.
  wait_until(end);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  // The header chunk's length of 6, format 0 and one track; the division follows.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
  put_be(out, song.ticks_per_second, 2);
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  // The track chunk states its length up front, so its body is built in a separate vector first.
  put_be(out, static_cast<uint32_t>(track.size()), 4);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

std::vector<uint8_t> write_ibk(const std::vector<FmInstrument>& instruments) {
  if (instruments.empty() || instruments.size() > 128)
    throw std::invalid_argument("an .ibk bank holds 1 .. 128 instruments, not " +
                                std::to_string(instruments.size()));
  std::vector<uint8_t> out = {'I', 'B', 'K', 0x1A};
  for (size_t p = 0; p < 128; ++p) {
    // Slots past the list repeat instrument 0, which is why an empty list is refused above.
    const auto rec = instruments[p < instruments.size() ? p : 0].record();
    out.insert(out.end(), rec.begin(), rec.end());
  }
  // The names: nine bytes each, zero-padded.
  for (size_t p = 0; p < 128; ++p) {
    std::string name = p < instruments.size() ? "instr" + std::to_string(p) : "";
    // The longest name, "instr127", has 8 characters, so at least one zero always follows it.
    name.resize(9, '\0');
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

}  // namespace media
