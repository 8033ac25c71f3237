// Memory for the program's decoders, so that tools draw and decode with the program's own
// routines: an image segment and a 64000-byte screen. The decoders that use memory alone
// (decode_frame, draw_sprite, pic_unpack) run on a bare memory with no machine behind it; see
// tools/program_sandbox.h for those that need the program on a machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/indexed_image.h"
#include "pc/memory.h"

namespace tools {

class DecodeMemory {
 public:
  // A bare memory of its own.
  DecodeMemory();
  // Two segments of 64 KiB at offset 0 in another memory (blocks of a program's heap).
  DecodeMemory(pc::Memory& m, uint16_t image_segment, uint16_t screen_segment);

  pc::Memory& memory() { return *mem_; }
  // Puts the bytes at the end of the image segment, so that reading past them leaves the
  // segment (where the decoders stop), in place of the image put before (the rest of the
  // segment is cleared). Throws ToolError above 65536 bytes.
  pc::FarPtr put_at_segment_end(const std::vector<uint8_t>& bytes);
  // Sets the screen to the given contents (zeros when empty); returns its segment.
  uint16_t screen_buffer(const std::vector<uint8_t>& initial = {});
  std::vector<uint8_t> read(pc::FarPtr at, size_t n) const;

 private:
  std::unique_ptr<pc::Memory> own_;
  pc::Memory* mem_;
  uint16_t image_segment_;
  uint16_t screen_segment_;
};

// Draws a PKSC image with decode_frame at (x, y) of a screen of `background` and cuts out its
// width x height from there. Throws ToolError, naming `what`, for an image without a PKSC
// header or one that does not fit on the screen at that place.
media::IndexedImage decode_pksc_image(DecodeMemory& memory, const std::vector<uint8_t>& image,
                                      uint8_t background, const std::string& what, int x = 0, int y = 0);

}  // namespace tools
