// PIC pictures: the input is a .pic file. pic_decode runs on it as show_picture would (the
// file at offset 0 of its block, the destination a 64000-byte buffer), and the decompressor
// runs once more over exactly the input's bytes in a host buffer of their size, so that
// AddressSanitizer sees any read past the input and any write past the output.
//
// Guards: the file's segment past the file and the destination past its 64000 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "gfx/pic_stream.h"
#include "gfx/picture.h"

namespace {

struct Setup {
  fuzz::Host host;
  pc::FarPtr file = host.block(0x10000);
  pc::FarPtr dest = host.block(0x10000);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  const uint32_t file_bytes = size < 0x10000 ? static_cast<uint32_t>(size) : 0x10000;

  pc::Memory& m = s.host.mem();
  fuzz::Guards guards;
  m.copy_in(s.file.linear(), data, file_bytes);
  guards.add(m, s.file.linear() + file_bytes, 0x10000 - file_bytes, "the file's segment past the file");
  guards.add(m, s.dest.linear() + 64000, 0x10000 - 64000, "the destination past 64000 bytes");
  const int16_t result = zolk::pic_decode(s.host.program, s.file, s.dest);
  guards.check(m);
  if (result != 0 && result != -1) fuzz::fail("pic_decode returned neither 0 nor -1");

  std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> out(64000);
  const zolk::pic::UnpackResult r = zolk::pic::unpack(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                                      static_cast<uint32_t>(out.size()));
  if (r.out_bytes > out.size()) fuzz::fail("pic::unpack reports more bytes than its capacity");
  return 0;
}
