// The FM music files from a log of register writes: the chip the VGM names follows what the
// writes use, waits of any length, and DRO's codes for the second bank and long delays.
#include "media/opl_log.h"

#include <gtest/gtest.h>

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(OplLog, AnOpl2LogIsYm3812AndAnOpl3OneYmf262WithBothPorts) {
  media::OplLog opl2({"t", "g", "s", "a", "m"});
  opl2.write(0, 0x20, 0x01);
  opl2.write(100000, 0xB0, 0x20);  // a wait past 16 bits
  const auto v2 = opl2.file(media::OplLog::Format::Vgm, 100001);
  EXPECT_EQ(le32(v2, 0x50), 3579545u);
  EXPECT_EQ(le32(v2, 0x5C), 0u);
  EXPECT_EQ(le32(v2, 0x18), 100001u);
  const std::vector<uint8_t> expected = {0x5A, 0x20, 0x01, 0x61, 0xFF, 0xFF, 0x61,
                                         0xA1, 0x86, 0x5A, 0xB0, 0x20, 0x70, 0x66};
  EXPECT_EQ(std::vector<uint8_t>(v2.begin() + 0x80, v2.begin() + 0x80 + static_cast<long>(expected.size())),
            expected);

  media::OplLog opl3({});
  opl3.write(0, 0x105, 0x01);
  opl3.write(735, 0x20, 0x01);
  const auto v3 = opl3.file(media::OplLog::Format::Vgm, 735);
  EXPECT_TRUE(opl3.opl3());
  EXPECT_EQ(le32(v3, 0x50), 0u);
  EXPECT_EQ(le32(v3, 0x5C), 14318180u);
  const std::vector<uint8_t> expected3 = {0x5F, 0x05, 0x01, 0x62, 0x5E, 0x20, 0x01, 0x66};
  EXPECT_EQ(std::vector<uint8_t>(v3.begin() + 0x80, v3.begin() + 0x80 + static_cast<long>(expected3.size())),
            expected3);

  const auto d = opl3.file(media::OplLog::Format::Dro, 44100 * 2);
  EXPECT_EQ(d[0x14], 2) << "OPL3";
  const uint8_t short_delay = d[0x17], long_delay = d[0x18], codes = d[0x19];
  ASSERT_EQ(codes, 2);
  EXPECT_EQ(d[0x1A], 0x05);
  EXPECT_EQ(d[0x1B], 0x20);
  // 105h (code 0 of the second bank), 17 ms, 20h, then up to 2000 ms: 1792 + 191.
  const std::vector<uint8_t> data = {0x80, 0x01,       short_delay, 16,          0x01,
                                     0x01, long_delay, 6,           short_delay, 190};
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 0x1C, d.end()), data);
  EXPECT_EQ(le32(d, 0x0C), 5u);
  EXPECT_EQ(le32(d, 0x10), 2000u);
}

}  // namespace
