// song build's whole way: the input is a Standard MIDI File, read by the MIDI reader, turned into
// a song and written as a CMF file. Each step either refuses with its own error (MidiError,
// std::invalid_argument) or succeeds, never anything else; a CMF file written must be one the
// program reads: its header parses, and the FX driver's track reader walks its music block to
// the end-of-track event, every wait within the four bytes the reader takes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/cmf_writer.h"
#include "media/midi_reader.h"
#include "media/song_from_midi.h"
#include "pc/cmf_track.h"

namespace {

void check_written(const std::vector<uint8_t>& cmf, size_t notes) {
  if (cmf.size() > 0xFFFF) fuzz::fail("a CMF file of more than 65535 bytes was written");
  static pc::Memory mem;
  mem.copy_in(0, cmf.data(), cmf.size());
  const auto header = pc::CmfHeader::parse(mem, 0, static_cast<uint16_t>(cmf.size()));
  if (!header) fuzz::fail("the written CMF header does not parse");
  pc::MidiTrackReader reader(&mem, header->music_offset, static_cast<uint32_t>(cmf.size()));
  size_t note_ons = 0;
  for (;;) {
    uint32_t ticks = 0;
    pc::MidiEvent e;
    if (!reader.read_delta(ticks) || !reader.read_event(e))
      fuzz::fail("the music block ends without end-of-track");
    if (ticks > media::kCmfMaxGapTicks) fuzz::fail("a wait longer than the reader takes");
    if (e.end_of_track()) break;
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ++note_ons;
  }
  if (note_ons != notes) fuzz::fail("the written song holds another number of notes than was made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params params(data, size);
  media::SongOptions options;
  options.percussion = (params.u8() & 1) == 0;
  options.ticks_per_second = static_cast<uint16_t>(10 + params.u16() % 991);  // what --clock takes
  const std::vector<uint8_t> file(params.rest(), params.rest() + params.rest_size());
  media::MidiFile midi;
  try {
    midi = media::read_midi(file);
  } catch (const media::MidiError&) {
    return 0;
  }
  try {
    const media::CmfSong song = media::song_from_midi(midi, options);
    check_written(media::write_cmf(song), song.notes.size());
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
