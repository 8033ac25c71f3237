// The host's pack reader (zolktool pack list and extract): the input is a pack file. It must
// either list the pack or refuse it with PackError, never anything else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/pack_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  try {
    const media::PackListing listing = media::read_pack(file);
    for (const auto& m : listing.members)
      if (uint64_t{m.data_offset} + m.length_bytes > file.size())
        fuzz::fail("member " + m.path + " listed past the end of the pack");
  } catch (const media::PackError&) {
  }
  return 0;
}
