// song export's whole way: the input is a CMF file, read back into a song, written as a MIDI
// file and an .ibk bank. Each step either refuses with its own error (CmfReadError,
// std::invalid_argument) or succeeds; what it writes must read again: the MIDI file through
// the MIDI reader with every note, the bank through the bank reader with the song's instruments.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/cmf_reader.h"
#include "media/fm_bank.h"
#include "media/midi_reader.h"
#include "media/midi_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  media::CmfSong song;
  try {
    song = media::read_cmf(file);
  } catch (const media::CmfReadError&) {
    return 0;
  }
  std::vector<uint8_t> midi, bank;
  try {
    midi = media::write_midi(song);
    if (!song.instruments.empty()) bank = media::write_ibk(song.instruments);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  try {
    const media::MidiFile back = media::read_midi(midi);
    size_t note_ons = 0;
    for (const auto& e : back.events) note_ons += (e.status & 0xF0) == 0x90 && e.data2 > 0;
    if (note_ons != song.notes.size())
      fuzz::fail("the MIDI file holds another number of notes than the song");
  } catch (const media::MidiError&) {
    fuzz::fail("the MIDI file written does not read");
  }
  if (!bank.empty()) {
    try {
      const media::FmBank b = media::read_fm_bank(bank);
      for (size_t i = 0; i < song.instruments.size(); ++i)
        if (b.programs[i].record() != song.instruments[i].record())
          fuzz::fail("the bank's program differs from the song's instrument");
    } catch (const media::FmBankError&) {
      fuzz::fail("the bank written does not read");
    }
  }
  return 0;
}
