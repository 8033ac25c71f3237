#include "pc/trace.h"

#include <gtest/gtest.h>

namespace {

// A run that records without end (a voice repeated for ever) keeps a bounded trace.
TEST(Trace, KeepsTheFirstValuesOfASequenceAndCountsAll) {
  pc::Trace t;
  const uint32_t n = pc::Trace::kKeptValues + 1000;
  for (uint32_t i = 0; i < n; ++i) t.record("dsp", i);
  t.record("other", 7);
  ASSERT_EQ(t.seq("dsp").size(), pc::Trace::kKeptValues);
  EXPECT_EQ(t.seq("dsp").front(), 0u);
  EXPECT_EQ(t.seq("dsp").back(), pc::Trace::kKeptValues - 1);
  EXPECT_EQ(t.recorded("dsp"), n);
  EXPECT_EQ(t.seq("other"), std::vector<uint32_t>{7});
  EXPECT_EQ(t.recorded("other"), 1u);
  EXPECT_EQ(t.recorded("never"), 0u);
}

}  // namespace
