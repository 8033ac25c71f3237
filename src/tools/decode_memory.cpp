/*
 * Gives the decoders the two blocks they work on, one 64 KiB segment for the encoded image and one
 * 64000-byte screen, and cuts finished pictures out of the screen. Both constructors only choose
 * the memory and the segments; nothing is set up until put_at_segment_end and screen_buffer are
 * called, which must come before decoding. decode_pksc_image runs the whole path: check the size,
 * place the image, fill the screen, decode, copy the rows out. Each call overwrites both blocks,
 * so one object can serve many images in turn.
 */
#include "tools/decode_memory.h"

#include <algorithm>

#include "gfx/pksc.h"
#include "media/pksc_encoder.h"
#include "tools/command.h"

namespace tools {

namespace {

constexpr uint32_t kSegmentBytes = 0x10000;
constexpr uint32_t kScreenBytes = 64000;
// Where a bare memory keeps the image and the screen.
constexpr uint16_t kBareImageSegment = 0x1000;
// Segment 0x1000 covers linear 0x10000 to 0x1FFFF and the screen starts at 0x20000, so a full 64
// KiB image ends just below the screen.
constexpr uint16_t kBareScreenSegment = 0x2000;

}  // namespace

// mem_ takes its pointer from own_, which is declared before it and so is initialized first.
DecodeMemory::DecodeMemory()
    : own_(std::make_unique<pc::Memory>()),
      mem_(own_.get()),
      image_segment_(kBareImageSegment),
      screen_segment_(kBareScreenSegment) {}

// own_ stays null here: the memory belongs to the caller and has to outlive this object.
DecodeMemory::DecodeMemory(pc::Memory& m, uint16_t image_segment, uint16_t screen_segment)
    : mem_(&m), image_segment_(image_segment), screen_segment_(screen_segment) {}

pc::FarPtr DecodeMemory::put_at_segment_end(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > kSegmentBytes) throw ToolError("more than the 65536 bytes one segment holds");
  const uint32_t block = pc::FarPtr{image_segment_, 0}.linear();
  // 100 bytes go to offset 65436 and end at 65535. With no bytes, at is 65536, the whole segment
  // is cleared and the returned offset wraps to 0.
  const auto at = static_cast<uint32_t>(kSegmentBytes - bytes.size());
  mem_->fill(block, 0, at);
  mem_->copy_in(block + at, bytes.data(), bytes.size());
  // Exactly 65536 bytes start at offset 0.
  return {image_segment_, static_cast<uint16_t>(at)};
}

uint16_t DecodeMemory::screen_buffer(const std::vector<uint8_t>& initial) {
  const uint32_t screen = pc::FarPtr{screen_segment_, 0}.linear();
  mem_->fill(screen, 0, kScreenBytes);
  // Contents shorter than the screen leave zeros after them; longer ones are cut at 64000 bytes.
  if (!initial.empty()) mem_->copy_in(screen, initial.data(), std::min<size_t>(initial.size(), kScreenBytes));
  return screen_segment_;
}

std::vector<uint8_t> DecodeMemory::read(pc::FarPtr at, size_t n) const {
  std::vector<uint8_t> b(n);
  mem_->copy_out(at.linear(), b.data(), n);
  return b;
}

media::IndexedImage decode_pksc_image(DecodeMemory& memory, const std::vector<uint8_t>& image,
                                      uint8_t background, const std::string& what, int x, int y) {
  const auto size = media::pksc_dimensions(image);
  if (!size) throw ToolError(what + " has no PKSC header");
  const auto [w, h] = *size;
  // Checked before drawing, since the rows are copied back from exactly this rectangle. An image
  // of 320 x 200 fits only at 0,0.
  if (w == 0 || h == 0 || x + w > 320 || y + h > 200)
    throw ToolError(what + " is " + std::to_string(w) + " x " + std::to_string(h) +
                    ", which does not fit at " + std::to_string(x) + "," + std::to_string(y) +
                    " of the 320 x 200 screen");
  const pc::FarPtr at = memory.put_at_segment_end(image);
  // Pixels that the image leaves undrawn keep this colour in the result.
  const uint16_t dest = memory.screen_buffer(std::vector<uint8_t>(kScreenBytes, background));
  zolk::decode_frame(memory.memory(), at, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1, 1, dest);
  media::IndexedImage out(w, h);
  // Screen rows are 320 bytes apart and the result's rows w bytes: at (10, 2), row 0 is read from
  // offset 650 and row 1 from 970.
  for (uint32_t r = 0; r < h; ++r)
    memory.memory().copy_out(pc::FarPtr{dest, 0}.linear() + (y + r) * 320 + static_cast<uint32_t>(x),
                             out.pixels.data() + size_t{r} * w, w);
  return out;
}

}  // namespace tools
