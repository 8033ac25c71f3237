#include "gfx/screen.h"

#include <algorithm>
#include <cstring>

#include "app/program.h"

namespace zolk {

namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kRowBytes = 320;

// Moves n bytes forward, 16 bits at a time with a final single byte, as the block move does
// when the two areas overlap.
void move_words_forward(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (d + n <= s || s + n <= d) {
    std::memcpy(d, s, n);
    return;
  }
  uint32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint8_t lo = s[i], hi = s[i + 1];
    d[i] = lo;
    d[i + 1] = hi;
  }
  if (i < n) d[i] = s[i];
}

}  // namespace

void set_palette(Program& p, uint16_t first, pc::FarPtr data, uint16_t count) {
  p.out8(kDacWriteIndex, static_cast<uint8_t>(first));
  const uint32_t n = uint32_t{count} * 3;
  for (uint32_t i = 0; i < n; ++i) p.out8(kDacData, p.mem().read8(data + static_cast<int>(i)));
}

void clear_offscreen(Program& p) { p.mem().fill(uint32_t{p.screen.offscreen_segment} << 4, 0, kScreenBytes); }

void copy_rect(Program& p, uint16_t dest_segment, uint16_t src_segment, uint16_t sx, uint16_t sy,
               uint16_t width, uint16_t height, uint16_t dx, uint16_t dy) {
  auto s = static_cast<uint16_t>(sy * kRowBytes + sx);
  auto d = static_cast<uint16_t>(dy * kRowBytes + dx);
  if (height == 0 || width == 0) return;
  uint8_t* src = p.mem().host(uint32_t{src_segment} << 4, kScreenBytes);
  uint8_t* dest = p.mem().host(uint32_t{dest_segment} << 4, kScreenBytes);
  for (uint16_t row = 0; row < height; ++row) {
    if (s >= kScreenBytes || d >= kScreenBytes) return;
    // A run that passes column 319 goes on in the next row; one that would pass the end of
    // either buffer is cut there.
    const uint32_t n = std::min<uint32_t>({width, kScreenBytes - uint32_t{s}, kScreenBytes - uint32_t{d}});
    move_words_forward(dest + d, src + s, n);
    s = static_cast<uint16_t>(s + kRowBytes);
    d = static_cast<uint16_t>(d + kRowBytes);
  }
}

void restore_rect(Program& p, uint16_t sx, uint16_t sy, uint16_t width, uint16_t height, uint16_t dx,
                  uint16_t dy) {
  copy_rect(p, kVideoSegment, p.screen.offscreen_segment, sx, sy, width, height, dx, dy);
}

}  // namespace zolk
