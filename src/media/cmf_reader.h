// Reads a Creative Music File (.cmf) back into the note list the CMF writer takes: the header's
// clock, the instrument records, and the music block's notes (note-on to the matching note-off
// or note-on of velocity 0), program changes and rhythm mode. A note still sounding at the end
// of the track ends there. Bounded by the file: at most 65535 bytes are read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/cmf_writer.h"

namespace media {

struct CmfReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws CmfReadError naming the defect (signature, offsets, an event past the end).
CmfSong read_cmf(const std::vector<uint8_t>& bytes);

}  // namespace media
