// voice decode: the input is a VOC file. It is read as sound or refused with VoiceError, never
// anything else, and never expands past the bound it promises (an hour at its rate): a few
// bytes of silence blocks cannot ask for gigabytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/voice_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  try {
    const media::VocSound s = media::read_voc_sound(file);
    if (s.rate_hz == 0) fuzz::fail("sound without a rate");
    if (s.samples.size() > media::kMaxVocSamples ||
        s.samples.size() > uint64_t{media::kMaxVocSeconds} * s.rate_hz)
      fuzz::fail("more samples than the bound");
    if (s.samples.size() <= 4096) media::wav_mono_bytes(s.samples, s.rate_hz);
  } catch (const media::VoiceError&) {
  }
  return 0;
}
