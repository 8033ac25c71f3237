// A song as a Standard MIDI File (format 0) and its instruments as an .ibk bank, so that
// `song build` makes the same song of them: CMF channel c is MIDI channel c (channel 10, which
// song build takes for percussion, moves to a channel the song leaves free), instrument i is
// program i of the bank, and a MIDI tick is one tick of the song's clock (division = ticks
// per second, 60 quarters a minute), so every time comes back exactly at --clock of that rate;
// each channel starts at full volume, so the velocities come back as they are.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/cmf_writer.h"

namespace media {

// Throws std::invalid_argument for what a MIDI file or a bank cannot hold (a clock above
// 32767 ticks a second, more than 128 instruments, channel 10 in use with no channel free).
std::vector<uint8_t> write_midi(const CmfSong& song);
// 128 records: the song's instruments as programs 0, 1 ..., the rest (unused) copies of the first.
std::vector<uint8_t> write_ibk(const std::vector<FmInstrument>& instruments);

}  // namespace media
