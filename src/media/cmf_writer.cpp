/*
 * Turns a CmfSong into the bytes of a complete file held in memory. Notes, program changes and the
 * rhythm switch are checked as they are gathered into one list of timed events, which is then
 * sorted and written as a music block of waits and events. The file is put together around that
 * block: a zeroed header, the texts, the instrument records, then the music. Header offsets can
 * only be filled in as the parts before them are placed, so the order of appending matters. Bad
 * input ends in an exception, and no partial file is returned.
 */
#include "media/cmf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "media/variable_length.h"

namespace media {

namespace {

// The header ends after the 16-bit tempo at 26h, so the first text or instrument record starts at
// 28h.
constexpr uint16_t kHeaderBytes = 0x28;
constexpr uint16_t kVersion = 0x0101;

// Stores the low byte first, overwriting two bytes that must already exist; it does not grow the
// vector.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The tick has 64 bits so that a note's end can be computed without wrapping and then checked.
struct TimedEvent {
  uint64_t tick;
  int order;  // at one tick: note ends, then controllers and program changes, then note starts
  std::vector<uint8_t> bytes;
};

}  // namespace

// Modulator and carrier values alternate register by register, so the order of this list is the
// file layout and must not follow the order of the struct's fields.
std::array<uint8_t, 16> FmInstrument::record() const {
  return {mod_characteristic,
          car_characteristic,
          mod_level,
          car_level,
          mod_attack_decay,
          car_attack_decay,
          mod_sustain_release,
          car_sustain_release,
          mod_wave,
          car_wave,
          feedback_connection,
          0,
          0,
          0,
          0,
          0};
}

// Rounds to the nearest tick: 1.5 seconds at 96 ticks per second gives 144. The result is not
// range-checked.
uint32_t cmf_ticks(const CmfSong& song, double seconds) {
  return static_cast<uint32_t>(std::lround(seconds * song.ticks_per_second));
}

std::vector<uint8_t> write_cmf(const CmfSong& song) {
  if (song.instruments.empty()) throw std::invalid_argument("CMF song: no instruments");
  if (song.instruments.size() > 255) throw std::invalid_argument("CMF song: more than 255 instruments");
  if (song.ticks_per_second == 0) throw std::invalid_argument("CMF song: ticks per second is 0");

  std::vector<TimedEvent> events;
  std::array<bool, 16> used{};
  // Pushed before the program changes with the same order value, so the stable sort keeps the
  // rhythm switch ahead of program changes at tick 0.
  if (song.rhythm_mode) events.push_back({0, 1, {0xB0, 0x67, 0x01}});
  for (const CmfProgramChange& pc : song.programs) {
    if (pc.channel > 15) throw std::invalid_argument("CMF song: program change on channel above 15");
    if (pc.instrument >= song.instruments.size())
      throw std::invalid_argument("CMF song: program change to instrument " + std::to_string(pc.instrument) +
                                  " of " + std::to_string(song.instruments.size()));
    events.push_back({pc.tick, 1, {static_cast<uint8_t>(0xC0 | pc.channel), pc.instrument}});
  }
  uint64_t last_tick = 0;
  for (const CmfNote& n : song.notes) {
    if (n.channel > 15) throw std::invalid_argument("CMF song: note on channel above 15");
    if (n.key > 127) throw std::invalid_argument("CMF song: key above 127");
    if (n.velocity == 0 || n.velocity > 127) throw std::invalid_argument("CMF song: velocity not 1..127");
    used[n.channel] = true;
    const auto on = static_cast<uint8_t>(0x90 | n.channel);
    events.push_back({n.start_tick, 2, {on, n.key, n.velocity}});
    // One operand is widened before the addition; a 32-bit sum would wrap and pass the check
    // below.
    const uint64_t end = uint64_t{n.start_tick} + n.length_ticks;
    if (end > UINT32_MAX)
      throw std::invalid_argument("CMF song: a note ends at tick " + std::to_string(end) +
                                  ", past the 2^32 ticks a song counts");
    // Order 0 lets a key be struck again on the tick where it ends: for notes at 0 and 48, each 48
    // long, the release at 48 precedes the second strike.
    events.push_back({end, 0, {on, n.key, 0}});
    last_tick = std::max(last_tick, end);
  }
  // A song length shorter than its notes does not cut them off; the later of the two ends wins.
  const uint64_t end_tick = std::max<uint64_t>(song.length_ticks, last_tick);
  // Stability matters because events with equal tick and order must stay in the order they were
  // pushed, such as two program changes on one channel.
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  std::vector<uint8_t> music;
  uint64_t now = 0;
  // Writes the wait since the previous event, which has to precede each event's bytes, and moves
  // the clock on. The limit is tested before the cast to 32 bits, so the cast loses nothing.
  const auto wait_until = [&](uint64_t tick) {
    const uint64_t gap = tick - now;
    if (gap > kCmfMaxGapTicks) {
      char text[256];
      std::snprintf(
          text, sizeof text,
          "CMF song: %llu ticks (%.1f hours) without an event from tick %llu on; a song's reader takes "
          "at most %u ticks (%.1f hours at %u ticks per second) between two events",
          static_cast<unsigned long long>(gap), static_cast<double>(gap) / song.ticks_per_second / 3600,
          static_cast<unsigned long long>(now), kCmfMaxGapTicks,
          static_cast<double>(kCmfMaxGapTicks) / song.ticks_per_second / 3600, song.ticks_per_second);
      throw std::invalid_argument(text);
    }
    put_variable_length(music, static_cast<uint32_t>(gap));
    now = tick;
  };
  for (const TimedEvent& e : events) {
    wait_until(e.tick);
    music.insert(music.end(), e.bytes.begin(), e.bytes.end());
  }
  wait_until(end_tick);
  // The end-of-track event, which like the others needs a wait before it, even one of 0.
  music.insert(music.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> out(kHeaderBytes, 0);
  out[0] = 'C';
  out[1] = 'T';
  out[2] = 'M';
  out[3] = 'F';
  put16(out, 0x04, kVersion);
  // Records the offset before appending, since the text starts at the current end. An empty text
  // leaves its field 0. With the title AB alone, the field holds 28h and the instruments start at
  // 2Bh, after the closing zero.
  auto add_text = [&out](const std::string& s, size_t field) {
    if (s.empty()) return;
    put16(out, field, static_cast<uint16_t>(out.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  };
  add_text(song.title, 0x0E);
  add_text(song.composer, 0x10);
  add_text(song.remarks, 0x12);
  const size_t instrument_offset = out.size();
  for (const FmInstrument& ins : song.instruments) {
    const auto rec = ins.record();
    out.insert(out.end(), rec.begin(), rec.end());
  }
  const size_t music_offset = out.size();
  out.insert(out.end(), music.begin(), music.end());
  // Must come before the return: the 16-bit casts of offsets, including those already made for the
  // texts, hold only if the whole file fits.
  if (out.size() > 0xFFFF) throw CmfTooLong("CMF song: file longer than 65535 bytes");

  put16(out, 0x06, static_cast<uint16_t>(instrument_offset));
  put16(out, 0x08, static_cast<uint16_t>(music_offset));
  put16(out, 0x0A, song.ticks_per_quarter);
  put16(out, 0x0C, song.ticks_per_second);
  for (size_t c = 0; c < 16; ++c) out[0x14 + c] = used[c] ? 1 : 0;
  put16(out, 0x24, static_cast<uint16_t>(song.instruments.size()));
  put16(out, 0x26, song.tempo);
  return out;
}

}  // namespace media
