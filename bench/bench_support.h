// Shared by the benchmarks: the program on a machine, and a picture that compresses like the
// intro's art (smooth gradients, flat areas, a little noise) rather than like noise or blank.
#pragma once

#include <cstdint>

#include "app/program.h"
#include "media/indexed_image.h"
#include "pc/machine.h"

namespace bench {

struct Host {
  explicit Host(pc::MachineConfig config = {});
  pc::Machine machine;
  zolk::Program program;
  pc::Memory& mem() { return machine.memory(); }
  pc::FarPtr block(uint32_t size_bytes);  // at offset 0 of its own segment
};

media::IndexedImage natural_image(uint16_t width, uint16_t height);

}  // namespace bench
