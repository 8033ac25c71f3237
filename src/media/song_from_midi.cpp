/*
 * Turns MIDI events into notes on nine voices in three passes. The first reads the events in
 * order, tracks each channel's program, volume and expression, and pairs note-ons with note-offs
 * into a list timed in song ticks. The second sorts the list by start and gives each note a voice,
 * which may shorten or drop a note placed earlier. The third writes the notes out, so it must wait
 * until the second has settled the ends.
 */
#include "media/song_from_midi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>

namespace media {

namespace {

constexpr int kVoices = 9;
constexpr uint8_t kPercussionChannel = 9;

struct Note {
  uint32_t start = 0, end = 0;  // song ticks
  uint8_t key = 0, velocity = 1;
  FmInstrument instrument;
};

bool same(const FmInstrument& a, const FmInstrument& b) { return a.record() == b.record(); }

}  // namespace

CmfSong song_from_midi(const MidiFile& midi, const SongOptions& options, SongReport* report) {
  SongReport r;
  const MidiTempoMap tempo(midi);
  // The song's clock counts in 32 bits: a later time is refused, never wrapped.
  auto ticks = [&](uint64_t midi_tick) {
    const double seconds = tempo.seconds(midi_tick);
    const double t = std::round(seconds * options.ticks_per_second);
    // Written as a negated less-than so that a NaN is refused too. What passes is at most 2^32 -
    // 2, so adding one tick to a start further down cannot overflow.
    if (!(t < static_cast<double>(UINT32_MAX))) {
      char text[200];
      std::snprintf(
          text, sizeof text,
          "an event at MIDI tick %llu comes %.0f hours in, past the 2^32 ticks the song's clock counts "
          "(%.0f hours at %u ticks per second)",
          static_cast<unsigned long long>(midi_tick), seconds / 3600,
          static_cast<double>(UINT32_MAX) / options.ticks_per_second / 3600, options.ticks_per_second);
      throw std::invalid_argument(text);
    }
    return static_cast<uint32_t>(t);
  };

  // Pair note-ons with their note-offs, per channel and key, first in first out.
  struct Channel {
    uint8_t program = 0, volume = 100, expression = 127;
  };
  std::array<Channel, 16> channels{};
  std::map<std::pair<int, int>, std::deque<size_t>> open;
  std::vector<Note> notes;
  // Ends the oldest open note of this channel and key. A note-off with nothing open, as after a
  // dropped drum, is ignored.
  auto close = [&](int ch, int key, uint32_t at) {
    auto it = open.find({ch, key});
    if (it == open.end() || it->second.empty()) return;
    notes[it->second.front()].end = at;
    it->second.pop_front();
  };
  for (const MidiFileEvent& e : midi.events) {
    const int ch = e.status & 0x0F;
    const uint8_t kind = e.status & 0xF0;
    const uint32_t at = ticks(e.tick);
    // A note-on with velocity 0 fails this test and falls to the note-off branch.
    if (kind == 0x90 && e.data2 > 0) {
      Note n;
      n.start = n.end = at;
      n.key = e.data1;
      const Channel& c = channels[static_cast<size_t>(ch)];
      // With velocity 100 and the defaults, volume 100 and expression 127, this gives 100 * 100 /
      // 127 = 78.7, so 79. The floor of 1 keeps a note even when its volume is 0.
      n.velocity = static_cast<uint8_t>(
          std::clamp<long>(std::lround(e.data2 * c.volume * c.expression / (127.0 * 127.0)), 1, 127));
      if (ch == kPercussionChannel) {
        const auto drum = options.percussion ? builtin_fm_drum(e.data1) : std::nullopt;
        if (!drum) {
          ++r.percussion_dropped;
          continue;
        }
        ++r.percussion_mapped;
        n.key = drum->key;
        n.instrument = drum->instrument;
      } else {
        n.instrument = options.bank.programs[c.program];
      }
      // Filed under the key of the event, not the drum's own key, because the note-off will name
      // the former.
      open[{ch, e.data1}].push_back(notes.size());
      notes.push_back(n);
    } else if (kind == 0x80 || kind == 0x90) {
      close(ch, e.data1, at);
    } else if (kind == 0xC0) {
      channels[static_cast<size_t>(ch)].program = e.data1;
    } else if (kind == 0xB0) {
      if (e.data1 == 7) channels[static_cast<size_t>(ch)].volume = e.data2;
      if (e.data1 == 11) channels[static_cast<size_t>(ch)].expression = e.data2;
      if (e.data1 == 120 || e.data1 == 123)
        for (auto& [k, q] : open)
          if (k.first == ch)
            while (!q.empty()) close(ch, k.second, at);
    }
  }
  const uint32_t end = std::max(ticks(midi.end_tick), uint32_t{1});
  // Notes never released last until the end of the file. This has to come before the sort, as the
  // queues hold indices into the unsorted list.
  for (auto& [k, q] : open)
    for (size_t i : q) notes[i].end = end;
  if (notes.empty()) throw std::invalid_argument("the MIDI file holds no note that can be played");

  // Lay the notes onto the voices, in order of their start.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Note& a, const Note& b) { return a.start < b.start; });
  for (Note& n : notes) n.end = std::max(n.end, n.start + 1);
  struct Voice {
    int note = -1;  // the last note given to it
    bool has_instrument = false;
    FmInstrument instrument;
  };
  std::array<Voice, kVoices> voices{};
  std::vector<int> voice_of(notes.size(), -1);
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    // A free voice: one holding the note's instrument first, then the one free the longest.
    int pick = -1;
    // Lower scores win, instrument match before age: a matching voice free since tick 480 scores
    // {0, 480} and beats an unused one with {1, 0}. On a tie the lower voice stays.
    std::pair<int, uint32_t> best{2, 0};
    for (int v = 0; v < kVoices; ++v) {
      const Voice& vo = voices[static_cast<size_t>(v)];
      const uint32_t free_at = vo.note < 0 ? 0 : notes[static_cast<size_t>(vo.note)].end;
      if (free_at > n.start) continue;
      const std::pair<int, uint32_t> score{vo.has_instrument && same(vo.instrument, n.instrument) ? 0 : 1,
                                           free_at};
      if (pick < 0 || score < best) {
        pick = v;
        best = score;
      }
    }
    // Every voice holds a note here, since an unused one counts as free from tick 0 and would have
    // been picked, so the indices below are never -1.
    if (pick < 0) {  // steal from the note that has sounded longest
      uint32_t oldest = UINT32_MAX;
      for (int v = 0; v < kVoices; ++v) {
        const Note& held = notes[static_cast<size_t>(voices[static_cast<size_t>(v)].note)];
        if (held.start < oldest) {
          oldest = held.start;
          pick = v;
        }
      }
      Note& cut = notes[static_cast<size_t>(voices[static_cast<size_t>(pick)].note)];
      cut.end = n.start;
      // The notes are sorted, so the cut note is empty only if it began in this very tick. With
      // ten notes at once, the tenth takes the lowest voice and erases the note there.
      if (cut.end <= cut.start) {
        voice_of[static_cast<size_t>(voices[static_cast<size_t>(pick)].note)] = -1;
        ++r.lost;
      } else {
        ++r.stolen;
      }
    }
    voices[static_cast<size_t>(pick)].note = static_cast<int>(i);
    voice_of[i] = pick;
    voices[static_cast<size_t>(pick)].has_instrument = true;
    voices[static_cast<size_t>(pick)].instrument = n.instrument;
  }

  CmfSong song;
  song.ticks_per_second = options.ticks_per_second;
  // Both header values follow the tempo at tick 0, or 0.5 s per quarter without one: at 240 ticks
  // per second, 120 ticks per quarter and tempo 120. Later changes are already in the note times.
  double first_quarter_s = 0.5;
  for (const MidiFileEvent& e : midi.events)
    if (e.status == 0xFF && e.tick == 0) first_quarter_s = e.tempo_us_per_quarter / 1e6;
  song.ticks_per_quarter = static_cast<uint16_t>(
      std::clamp<long>(std::lround(first_quarter_s * options.ticks_per_second), 1, 65535));
  song.tempo = static_cast<uint16_t>(std::lround(60.0 / first_quarter_s));
  song.composer = "zolktool song build";
  std::array<int, kVoices> loaded;
  loaded.fill(-1);
  auto instrument_index = [&](const FmInstrument& ins) {
    for (size_t k = 0; k < song.instruments.size(); ++k)
      if (same(song.instruments[k], ins)) return static_cast<int>(k);
    song.instruments.push_back(ins);
    return static_cast<int>(song.instruments.size() - 1);
  };
  for (size_t i = 0; i < notes.size(); ++i) {
    const int v = voice_of[i];
    if (v < 0) continue;
    const Note& n = notes[i];
    const int ins = instrument_index(n.instrument);
    // A program change goes out only when the voice's instrument differs from the last one written
    // for it, in the same tick as the note.
    if (loaded[static_cast<size_t>(v)] != ins) {
      song.programs.push_back({n.start, static_cast<uint8_t>(v), static_cast<uint8_t>(ins)});
      loaded[static_cast<size_t>(v)] = ins;
    }
    song.notes.push_back({n.start, n.end - n.start, static_cast<uint8_t>(v), n.key, n.velocity});
  }
  song.length_ticks = end;
  r.notes = song.notes.size();
  r.instruments = song.instruments.size();
  r.seconds = static_cast<double>(end) / options.ticks_per_second;
  if (report) *report = r;
  return song;
}

}  // namespace media
