// A MIDI file as a song the FX driver plays: its notes laid onto the chip's nine FM voices.
//
// The driver plays one note per channel, so every note gets a voice of its own: a free voice
// that already holds the note's instrument first, else the voice free the longest. When all
// nine sound, the new note takes the voice of the note that has sounded longest, cutting that
// one short (voice stealing). Volume and expression controllers scale the velocities of the
// notes that start after them (the driver has no volume control of its own); pitch bends,
// pedals and other controllers are left out. Tempo changes are followed exactly: times are
// seconds from the start, written as ticks of the song's clock. Channel 10 (percussion) is
// played with our FM drums on the same voices, or dropped.
#pragma once

#include <cstdint>
#include <string>

#include "media/cmf_writer.h"
#include "media/fm_bank.h"
#include "media/midi_reader.h"

namespace media {

struct SongOptions {
  FmBank bank = builtin_fm_bank();
  bool percussion = true;           // false: channel 10 is dropped
  uint16_t ticks_per_second = 240;  // the song's clock
};

struct SongReport {
  size_t notes = 0;   // written
  size_t stolen = 0;  // cut short by a later note
  size_t lost = 0;    // cut to nothing by a note in the same tick
  size_t percussion_mapped = 0, percussion_dropped = 0;
  size_t instruments = 0;
  double seconds = 0;
};

// Throws std::invalid_argument when the file holds no note.
CmfSong song_from_midi(const MidiFile& midi, const SongOptions& options, SongReport* report = nullptr);

}  // namespace media
