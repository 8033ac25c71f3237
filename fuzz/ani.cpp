// Animation files as the players walk them: the input is the .ani file, loaded whole at
// offset 0 of a block. show_first_frame draws frame 1 by the low 16 bits of its entry (as the
// title screen and the credits address it), then play_anim uploads the palette and draws every
// frame the table names, without waiting between frames.
//
// Guards: the 64 KiB past the file (end opcodes: frames are read there, never written), video memory past
// its 64000 bytes, and the interrupt vectors.
#include <cstddef>
#include <cstdint>

#include "anim/anim.h"
#include "fuzz/fuzz_host.h"

namespace {

constexpr uint32_t kMaxFileBytes = 0x30000;
constexpr int kMaxTableEntries = 64;

struct Setup {
  fuzz::Host host;
  pc::FarPtr file = host.block(kMaxFileBytes + 0x10000);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  if (size > kMaxFileBytes) return 0;
  // The table walk is the same for every entry, and thousands of frames of random memory
  // make one input take seconds: tables of more than 64 entries are left out of the corpus.
  if (size >= 2 && ((data[0] | data[1] << 8) >> 2) > kMaxTableEntries) return -1;
  zolk::Program& p = s.host.program;
  pc::Memory& m = s.host.mem();
  const auto file_bytes = static_cast<uint32_t>(size);
  m.copy_in(s.file.linear(), data, file_bytes);
  fuzz::Guards guards;
  guards.add_filled(m, s.file.linear() + file_bytes, 0x10000, 0x08, "the 64 KiB past the file");
  guards.add(m, 0xA0000 + 64000, 0x10000 - 64000, "video memory past 64000 bytes");
  guards.keep(m, 0, 0x400, "the interrupt vectors");

  zolk::show_first_frame(p, s.file);
  zolk::play_anim(p, s.file, 0, 1);
  guards.check(m);
  return 0;
}
