// Found by fuzz_draw_sprite: runs that a damaged image places on no admitted row (before its
// first row opcode, behind a row above the rectangle whose length operand is too short, or
// behind a row the reduction drops) were drawn outside the clip rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "data/loader.h"
#include "gfx/sprite.h"
#include "support/program_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One drawing to try. The four bounds are inclusive, num/den is the scale (1/2 reduces, a negative
// num flips), and image holds the complete bytes, header included.
struct Case {
  const char* what;
  int x, y;
  int16_t num, den;
  int left, right, top, bottom;
  Bytes image;
};

// "PK" "SC", then the header opcode 07h with width and height 16 x 16.
Bytes image(std::initializer_list<uint8_t> stream) {
  // The 10 is the header's length, so the stream starts right behind it. Nothing is appended: a
  // stream must bring its own ending.
  Bytes b(10 + stream.size());
  const uint8_t header[10] = {'P', 'K', 'S', 'C', 0x07, 0x04, 16, 0, 16, 0};
  std::copy(std::begin(header), std::end(header), b.begin());
  std::copy(stream.begin(), stream.end(), b.begin() + 10);
  return b;
}

TEST(SpriteClip, RunsOnNoAdmittedRowDrawNothingOutsideTheRectangle) {
  const Case cases[] = {
      {"a fill before the first row opcode, above the rectangle", 40, 10, 1, 1, 50, 150, 45, 105,
       image({0x6F, 0x09, 0x03, 0x02, 0x60, 0x05, 0x08})},
      {"the header opcode damaged into a skip and a long copy",
       40,
       40,
       2,
       3,
       50,
       150,
       45,
       105,
       {'P',  'K',  'S',  'C',  0xBF, 0x00, 0x2C, 0x01, 0x03, 0x00, 0x03, 0x03, 0x01,
        0xDC, 0x09, 0x03, 0x03, 0x01, 0xDC, 0x09, 0x03, 0x03, 0x01, 0xDC, 0x09, 0x08}},
      {"a row above the rectangle whose length leaves a fill behind it", 60, 40, 1, 1, 50, 150, 45, 105,
       image({0x03, 0x00, 0x6F, 0x07, 0x03, 0x02, 0x60, 0x05, 0x08})},
      {"a flipped row below the rectangle with a fill behind its length", 60, 120, -1, 1, 50, 150, 45, 105,
       image({0x03, 0x00, 0x6F, 0x07, 0x03, 0x02, 0x60, 0x05, 0x08})},
      {"a dropped row of a reduction whose length leaves runs behind it", 60, 60, 1, 2, 50, 150, 45, 105,
       image({0x03, 0x02, 0x60, 0x04, 0x03, 0x03, 0x01, 0x77, 0x05, 0x03, 0x00, 0x6F, 0x07, 0x08})},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so nothing drawn by one case can be counted in the next.
    testing_support::ProgramOnMachine pm;
    pc::Memory& m = pm.machine.memory();
    const pc::FarPtr src = zolk::para_alloc(pm.program, 0x10000);
    // A full 64 KB, so a stray write at any 16-bit offset in the segment lands where the scan
    // below sees it.
    const pc::FarPtr dest = zolk::para_alloc(pm.program, 0x10000);
    m.copy_in(src.linear(), c.image.data(), c.image.size());
    // 0xEE marks untouched bytes. It occurs in none of the images above; a pixel of that colour
    // would go unnoticed.
    m.fill(dest.linear(), 0xEE, 0x10000);
    zolk::draw_sprite(pm.program.mem(), src, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), c.num,
                      c.den, static_cast<uint16_t>(c.left), static_cast<uint16_t>(c.right),
                      static_cast<uint16_t>(c.top), static_cast<uint16_t>(c.bottom), dest.seg);
    int outside = 0;
    for (uint32_t off = 0; off < 0x10000; ++off) {
      // Offsets map to 320-byte rows: with left 50 and top 45, offset 14450 (45 * 320 + 50) is the
      // first one inside and 14449 is outside. Bytes from 64000 on lie behind the 200 rows and
      // count as outside.
      const bool inside = off < 64000 && static_cast<int>(off % 320) >= c.left &&
          static_cast<int>(off % 320) <= c.right && static_cast<int>(off / 320) >= c.top &&
          static_cast<int>(off / 320) <= c.bottom;
      // Pixels inside the rectangle are not checked, so a case that draws nothing passes too.
      if (!inside && m.read8(dest.linear() + off) != 0xEE) ++outside;
    }
    EXPECT_EQ(outside, 0) << c.what;
  }
}

}  // namespace
