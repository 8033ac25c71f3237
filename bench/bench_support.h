// Shared by the benchmarks: memory for the decoders, and a picture that compresses like the
// intro's art (smooth gradients, flat areas, a little noise) rather than like noise or blank.
#pragma once

#include <cstdint>

#include "media/indexed_image.h"
#include "pc/memory.h"

namespace bench {

// Memory alone, as the decoders need nothing else: no machine, no program. A source and a
// destination segment, 64 KiB each, at offset 0.
struct DecodeMemory {
  pc::Memory mem;
  pc::FarPtr src{0x1000, 0};
  pc::FarPtr dest{0x2000, 0};
};

media::IndexedImage natural_image(uint16_t width, uint16_t height);

}  // namespace bench
