// voice encode: the input is any sound file libsndfile reads (WAV, FLAC, Ogg, AIFF ...), after
// a parameter byte for the rate. It is encoded or refused with VoiceError, never anything else;
// what the header declares is never believed, so a small file cannot ask for gigabytes, and the
// VOC written holds one sound block of the samples it reports.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/voice_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params params(data, size);
  const uint32_t rates[] = {4000, 8000, 11025, 22050, 23000};
  const uint32_t rate = rates[params.u8() % 5];
  const std::vector<uint8_t> file(params.rest(), params.rest() + params.rest_size());
  try {
    const media::VoiceEncoding v = media::encode_voice(file, "input", rate);
    if (v.samples == 0 || v.samples > 0xFFFFFF) fuzz::fail("a VOC of no or too many samples");
    if (v.voc.size() < 26 + 4 + 2 + v.samples) fuzz::fail("the VOC is shorter than its samples");
    const media::VocSound back = media::read_voc_sound(v.voc);
    if (back.samples.size() != v.samples) fuzz::fail("the VOC does not read back with its samples");
  } catch (const media::VoiceError&) {
  }
  return 0;
}
