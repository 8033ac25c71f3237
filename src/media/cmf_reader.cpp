/*
 * Turns the bytes of a CMF song into a CmfSong. The header is checked first, then texts and
 * instrument records are read, and at last the music block is walked event by event, with a
 * running tick count. Note-ons and note-offs are paired into notes with a start and a length; a
 * note is stored when it ends, so a final sort restores the order of the note-ons. Malformed input
 * throws CmfReadError, and no partial song is returned.
 */
#include "media/cmf_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "media/fm_bank.h"

namespace media {

namespace {

// Low byte first. Nothing is checked here: the offsets used must lie inside the header whose size
// read_cmf has tested.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Offset 0 means no text, and one past the end gives an empty string. Reading stops at a zero
// byte, the end of the file or 256 characters.
std::string text_at(const std::vector<uint8_t>& b, uint16_t offset) {
  std::string s;
  if (offset == 0) return s;
  for (size_t i = offset; i < b.size() && b[i] != 0 && s.size() < 256; ++i)
    s.push_back(static_cast<char>(b[i]));
  return s;
}

}  // namespace

CmfSong read_cmf(const std::vector<uint8_t>& b) {
  constexpr size_t kHeaderMin = 0x26;
  if (b.size() > 0xFFFF) throw CmfReadError("more than 65535 bytes, more than a song holds");
  if (b.size() < kHeaderMin || b[0] != 'C' || b[1] != 'T' || b[2] != 'M' || b[3] != 'F')
    throw CmfReadError("not a Creative Music File (no \"CTMF\" header)");
  CmfSong song;
  const uint16_t instrument_offset = get16(b, 0x06), music_offset = get16(b, 0x08);
  song.ticks_per_quarter = get16(b, 0x0A);
  song.ticks_per_second = get16(b, 0x0C);
  const uint16_t count = get16(b, 0x24);
  // The shortest header accepted, 26h bytes, ends before this word, so song.tempo then keeps its
  // default.
  if (b.size() >= 0x28) song.tempo = get16(b, 0x26);
  if (song.ticks_per_second == 0) throw CmfReadError("the header's clock is 0 ticks a second");
  // Summed as size_t so that it cannot wrap at 16 bits. 16 records at offset 40 need 40 + 256 =
  // 296 bytes; this check keeps the record pointers below in range.
  if (size_t{instrument_offset} + size_t{count} * 16 > b.size())
    throw CmfReadError("the " + std::to_string(count) + " instrument records at " +
                       std::to_string(instrument_offset) + " run past the end");
  if (music_offset >= b.size()) throw CmfReadError("the music block's offset is past the end");
  song.title = text_at(b, get16(b, 0x0E));
  song.composer = text_at(b, get16(b, 0x10));
  song.remarks = text_at(b, get16(b, 0x12));
  for (size_t i = 0; i < count; ++i)
    song.instruments.push_back(fm_instrument_from_record(&b[instrument_offset + 16 * i]));

  size_t pos = music_offset;
  auto byte = [&]() -> uint8_t {
    if (pos >= b.size()) throw CmfReadError("the music block ends inside an event");
    return b[pos++];
  };
  // Seven bits a byte, highest first, with the top bit set on all but the last: 81h 48h gives 1 x
  // 128 + 72 = 200.
  auto variable = [&]() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = byte();
      v = v << 7 | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    throw CmfReadError("a number of more than four bytes in the music block at " + std::to_string(pos));
  };
  // Per channel and key, the sounding note: its start, velocity (0: none) and place among the
  // note-ons, by which notes of one tick keep the file's order.
  struct Sounding {
    uint64_t start = 0;
    uint8_t velocity = 0;
    size_t order = 0;
  };
  std::array<std::array<Sounding, 128>, 16> sounding{};
  std::vector<size_t> order;  // per note of song.notes
  size_t note_ons = 0;
  uint64_t now = 0;
  uint8_t status = 0;
  auto end_note = [&](uint8_t channel, uint8_t key) {
    Sounding& n = sounding[channel][key];
    // A note-off for a key that is not sounding is ignored.
    if (!n.velocity) return;
    song.notes.push_back(
        {static_cast<uint32_t>(n.start), static_cast<uint32_t>(now - n.start), channel, key, n.velocity});
    order.push_back(n.order);
    n.velocity = 0;
  };
  bool ended = false;
  while (pos < b.size() && !ended) {
    now += variable();
    // The count has 64 bits so that an overflow is seen here; the casts to 32 bits elsewhere rely
    // on it.
    if (now > UINT32_MAX) throw CmfReadError("the music runs past 2^32 ticks");
    uint8_t first = byte();
    if (first & 0x80) {
      // Only channel events become the running status; F0h and above leave it as it was.
      if (first < 0xF0) status = first;
    } else {
      if (!status) throw CmfReadError("an event without a status at " + std::to_string(pos - 1));
      // The byte read was already data, so it is put back for the event to read: after 90h 3Ch
      // 40h, a delta and 3Eh 40h start key 3Eh on the same channel.
      --pos;
      first = status;
    }
    const uint8_t channel = first & 0x0F;
    switch (first & 0xF0) {
      case 0x80: {
        const uint8_t key = byte() & 0x7F;
        // The release velocity is not used, but must be consumed to reach the next event.
        byte();
        end_note(channel, key);
        break;
      }
      case 0x90: {
        const uint8_t key = byte() & 0x7F, velocity = byte() & 0x7F;
        // A key struck again ends its earlier note at this tick. Velocity 0 only ends it, as a
        // note-off would.
        end_note(channel, key);
        if (velocity) sounding[channel][key] = {now, velocity, note_ons++};
        break;
      }
      case 0xA0:
        byte();
        byte();
        break;
      case 0xB0: {
        const uint8_t controller = byte(), value = byte();
        if (controller == 0x67) song.rhythm_mode = value != 0;
        break;
      }
      case 0xC0:
        song.programs.push_back({static_cast<uint32_t>(now), channel, byte()});
        // Instruments count from 0, so with 16 records the highest valid number is 15.
        if (song.programs.back().instrument >= count)
          throw CmfReadError("a program change to instrument " +
                             std::to_string(song.programs.back().instrument) + " of " +
                             std::to_string(count));
        break;
      case 0xD0:
        byte();
        break;
      case 0xE0:
        byte();
        byte();
        break;
      default:  // F0h, F7h: system exclusive; FFh: meta
        if (first == 0xFF) {
          const uint8_t type = byte();
          const uint32_t length = variable();
          // pos never passes b.size(), so the subtraction cannot wrap.
          if (length > b.size() - pos) throw CmfReadError("a meta event runs past the end");
          pos += length;
          ended = type == 0x2F;
        } else {
          const uint32_t length = variable();
          if (length > b.size() - pos) throw CmfReadError("a system exclusive event runs past the end");
          pos += length;
        }
    }
  }
  // Notes still sounding when the music stops get the last tick as their end.
  for (uint8_t c = 0; c < 16; ++c)
    for (uint8_t k = 0; k < 128; ++k) end_note(c, k);
  std::vector<size_t> by_start(song.notes.size());
  for (size_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
  // Indices are sorted because order runs parallel to song.notes. If note 0 outlasts note 1, they
  // were stored as 1, 0; by_start becomes {1, 0} and puts note 0 first. The numbers are unique, so
  // an unstable sort is enough.
  std::sort(by_start.begin(), by_start.end(), [&](size_t x, size_t y) { return order[x] < order[y]; });
  std::vector<CmfNote> notes;
  notes.reserve(by_start.size());
  for (size_t i : by_start) notes.push_back(song.notes[i]);
  song.notes = std::move(notes);
  song.length_ticks = static_cast<uint32_t>(now);
  return song;
}

}  // namespace media
