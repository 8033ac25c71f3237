// Speech for the voice driver: any sound file libsndfile reads, mixed to mono and resampled
// with libsamplerate to a rate the card plays, as an 8-bit unsigned VOC (read back with
// media/voc_reader.h, written out as WAV with media/wav_bytes.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/voc_reader.h"
#include "media/wav_bytes.h"

namespace media {

struct VoiceEncoding {
  std::vector<uint8_t> voc;
  double rate_hz = 0;  // the rate the time constant stands for (10989 Hz for 11025)
  size_t samples = 0;
  double source_seconds = 0;  // the input's length
  uint32_t source_rate_hz = 0;
  int source_channels = 0;
};

// `file` is the input's bytes, `name` how messages call it. Throws VoiceError naming it for
// bytes libsndfile cannot read, no sound, a rate outside kVoiceMinRateHz..kVoiceMaxRateHz,
// or more sound than one VOC block holds (16 MiB), refused before it is resampled. The sound is
// read to its real end, whatever length the file declares.
VoiceEncoding encode_voice(const std::vector<uint8_t>& file, const std::string& name, uint32_t rate_hz);

}  // namespace media
