#include <gtest/gtest.h>

#include "support/fixture.h"
#include "sys/config.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

std::vector<uint8_t> record(const std::string& name, uint16_t value, uint8_t gap = 0) {
  std::vector<uint8_t> r(name.begin(), name.end());
  r.insert(r.end(), {0x0D, gap, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  return r;
}

std::vector<uint8_t> file(std::initializer_list<std::vector<uint8_t>> records, uint8_t first = 0x99) {
  std::vector<uint8_t> f{first};
  for (const auto& r : records) f.insert(f.end(), r.begin(), r.end());
  return f;
}

// Runs `body` on a loaded program whose ZOLKVAR.DAT holds `bytes`; returns the exit code the
// body ended with (0 when it returned normally).
int with_config(const std::vector<uint8_t>& bytes, const std::function<void(zolk::Program&)>& body) {
  TempDir dir;
  dir.write("ZOLKVAR.DAT", bytes);
  ProgramOnMachine lp(testing_support::config_for(dir));
  lp.machine.device<pc::BiosKeyboard>().push_key(0x1C0D);  // for the fatal path's key wait
  try {
    zolk::config_load(lp.p());
    body(lp.p());
  } catch (const rt::ProgramExit& e) {
    return e.code;
  }
  return 0;
}

TEST(Config, RecordsInAnyOrderWithArbitraryGapsAndCarriageReturnValues) {
  auto f = file({record("MUSIK", 1, 0x0D), record("SB_INT", 13, 0xFF), record("SB_IO", 0x220)});
  EXPECT_EQ(with_config(f,
                        [](zolk::Program& p) {
                          EXPECT_EQ(zolk::config_get(p, "SB_IO"), 0x220);
                          EXPECT_EQ(zolk::config_get(p, "SB_INT"), 13);
                          EXPECT_EQ(zolk::config_get(p, "MUSIK"), 1);
                        }),
            0);
}

TEST(Config, NamesMatchWholeAndCaseSensitive) {
  auto f = file({record("SB_IO", 0x220), record("MUSIK", 1), record("MUSIK", 2)});
  struct Case {
    const char* name;
    int exit_code;
  };
  for (const Case& c : {Case{"musik", 5}, Case{"SB", 5}, Case{"SB_IOX", 5}, Case{"", 5}, Case{"MUSIK", 0}}) {
    EXPECT_EQ(with_config(f, [&](zolk::Program& p) { zolk::config_get(p, c.name); }), c.exit_code) << c.name;
  }
}

TEST(Config, SetChangesTheFirstRecordInMemoryOnly) {
  auto f = file({record("MUSIK", 1), record("MUSIK", 7)});
  with_config(f, [](zolk::Program& p) {
    zolk::config_set(p, "MUSIK", 0);
    EXPECT_EQ(zolk::config_get(p, "MUSIK"), 0);
  });
}

TEST(Config, CutOffLastRecordIsNotFound) {
  auto f = file({record("SB_IO", 0x220)});
  auto cut = record("MUSIK", 1);
  cut.resize(cut.size() - 1);  // one value byte missing
  f.insert(f.end(), cut.begin(), cut.end());
  EXPECT_EQ(with_config(f, [](zolk::Program& p) { zolk::config_get(p, "MUSIK"); }), 5);
  EXPECT_EQ(with_config(f, [](zolk::Program& p) { EXPECT_EQ(zolk::config_get(p, "SB_IO"), 0x220); }), 0);
}

TEST(Config, FirstRecordByteCountsAsNameEvenWhenCarriageReturn) {
  // A record whose name starts with 0Dh: the scan for the end of the name begins after it.
  auto f = file({record("\rX", 5), record("MUSIK", 1)});
  EXPECT_EQ(with_config(f,
                        [](zolk::Program& p) {
                          EXPECT_EQ(zolk::config_get(p, "\rX"), 5);
                          EXPECT_EQ(zolk::config_get(p, "MUSIK"), 1);
                        }),
            0);
}

// The program keeps the file's length in a word: a longer file is refused as damaged (exit
// code 3) instead of being read as the length's low 16 bits.
TEST(Config, AFileLongerThan65535BytesIsDamaged) {
  auto f = file({record("MUSIK", 1)});
  EXPECT_EQ(with_config(f, [](zolk::Program& p) { EXPECT_EQ(zolk::config_get(p, "MUSIK"), 1); }), 0);
  f.resize(0x10000 + f.size(), 0);  // the low 16 bits of the length are what they were
  EXPECT_EQ(with_config(f, [](zolk::Program& p) { zolk::config_get(p, "MUSIK"); }), 3);
}

}  // namespace
