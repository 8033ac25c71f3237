// The VOC writer: the header, every block's exact bytes, and the time constants.
#include <gtest/gtest.h>

#include <stdexcept>

#include "media/voc_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drops the file header, so that the expected bytes below start at the first block's type. A file
// shorter than the header would make the range invalid.
Bytes blocks_of(const Bytes& file) { return Bytes(file.begin() + media::kVocHeaderBytes, file.end()); }

// After the text come 0x1A, the header size 0x001A, the version 0x010A and the check word ~0x010A
// + 0x1234 = 0x1129, all words low byte first. The 27th byte is the terminator block.
TEST(VocWriter, HeaderIsTheStandardOne) {
  const Bytes f = media::VocBuilder().finish();
  ASSERT_EQ(f.size(), 27u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 19), "Creative Voice File");
  const Bytes rest(f.begin() + 19, f.end());
  EXPECT_EQ(rest, (Bytes{0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x00}));
}

TEST(VocWriter, EveryBlockAsTheFormatLaysItOut) {
  // A block is a type byte, a 3-byte little-endian length and its payload; the closing 0 is the
  // terminator, which finish(false) leaves out. The sound block's length 5 counts two parameter
  // bytes and three samples. Silence stores its length less one, 0x1235 as 0x1234.
  const struct Case {
    const char* what;
    Bytes blocks;
    Bytes expected;
  } cases[] = {
      {"sound",
       blocks_of(media::VocBuilder().sound({1, 2, 3}, 131).finish()),
       {1, 5, 0, 0, 131, 0, 1, 2, 3, 0}},
      {"continuation", blocks_of(media::VocBuilder().continuation({9, 8}).finish()), {2, 2, 0, 0, 9, 8, 0}},
      {"silence",
       blocks_of(media::VocBuilder().silence(0x1235, 156).finish()),
       {3, 3, 0, 0, 0x34, 0x12, 156, 0}},
      {"marker", blocks_of(media::VocBuilder().marker(0x0102).finish()), {4, 2, 0, 0, 2, 1, 0}},
      {"text", blocks_of(media::VocBuilder().text("ab").finish()), {5, 3, 0, 0, 'a', 'b', 0, 0}},
      {"repeat",
       blocks_of(media::VocBuilder().repeat_start(0xFFFF).repeat_end().finish()),
       {6, 2, 0, 0, 0xFF, 0xFF, 7, 0, 0, 0, 0}},
      {"extended",
       blocks_of(media::VocBuilder().extended(0x8300, 0, 1).finish()),
       {8, 4, 0, 0, 0x00, 0x83, 0, 1, 0}},
      {"new format",
       blocks_of(media::VocBuilder().new_format({7}, 22050, 8, 1, 0).finish()),
       {9, 13, 0, 0, 0x22, 0x56, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 7, 0}},
      {"raw with a length of its own",
       blocks_of(media::VocBuilder().raw_block(1, {5}, 0x123456).finish(false)),
       {1, 0x56, 0x34, 0x12, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.blocks, c.expected) << c.what;
  // Length less one must fit 16 bits, so 1 to 0x10000 is the range, and both neighbours are
  // refused.
  EXPECT_THROW(media::VocBuilder().silence(0, 131), std::invalid_argument);
  EXPECT_THROW(media::VocBuilder().silence(0x10001, 131), std::invalid_argument);
}

// The constant is 256 - 1000000 / rate, rounded: 22050 Hz gives 256 - 45.35 = 210.65, so 211.
// Rates too low for a byte, such as 3000 Hz with 256 - 333, are held at 0.
TEST(VocWriter, TimeConstants) {
  const struct {
    uint32_t rate;
    uint8_t tc;
  } cases[] = {{8000, 131},  {10000, 156},   {11025, 165}, {22050, 211},
               {44100, 233}, {1000000, 255}, {1000, 0},    {3000, 0}};
  for (const auto& c : cases) EXPECT_EQ(media::voc_time_constant(c.rate), c.tc) << c.rate;
  EXPECT_DOUBLE_EQ(media::voc_rate_hz(131), 8000.0);
  EXPECT_THROW(media::voc_time_constant(0), std::invalid_argument);
  const Bytes f = media::write_voc({10, 20}, 8000);
  EXPECT_EQ(blocks_of(f), (Bytes{1, 4, 0, 0, 131, 0, 10, 20, 0}));
}

}  // namespace
