/*
 * Exercises startup and exit hooks, the far heap, command-tail arguments and printf-like
 * formatting. Each runtime test builds its own machine and loads a program into it, so heap
 * figures and registered hooks start afresh. The formatting cases need no machine and run from one
 * table.
 */
#include <gtest/gtest.h>

#include "host/boot.h"
#include "rt/format.h"
#include "support/fixture.h"

namespace {

using testing_support::ProgramOnMachine;

TEST(Runtime, HooksRunByPriorityInRegistrationOrderAndExitRunsAtexitFirst) {
  pc::Machine m({});
  rt::Runtime r(m, host::load_program(m, ""));
  std::vector<std::string> log;
  r.add_startup_hook(100, "c", [&] { log.push_back("c"); });
  r.add_startup_hook(0, "a", [&] { log.push_back("a"); });
  r.add_startup_hook(0, "b", [&] { log.push_back("b"); });
  r.add_exit_hook(0, "x0", [&] { log.push_back("x0"); });
  r.add_exit_hook(200, "x200", [&] { log.push_back("x200"); });
  r.add_exit_hook(110, "x110", [&] { log.push_back("x110"); });
  r.atexit([&] { log.push_back("atexit1"); });
  r.atexit([&] { log.push_back("atexit2"); });
  r.run_startup_hooks();
  EXPECT_EQ(r.finish(7), 7);
  // At equal priority the registration order holds, so a precedes b, and c comes last although it
  // was added first. On finish the atexit functions run last in, first out, then the exit hooks
  // from the highest priority down.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "atexit2", "atexit1", "x200", "x110", "x0"}));
}

TEST(Runtime, FarHeapGivesParagraphBlocksAndReportsWhatItCanStillGive) {
  pc::Machine m({});
  rt::Runtime r(m, host::load_program(m, ""));
  uint32_t free0 = r.farcoreleft();
  EXPECT_EQ(free0 % 16, 0u);
  pc::FarPtr a = r.farmalloc(100);
  pc::FarPtr b = r.farmalloc(70000);  // larger than a segment
  ASSERT_FALSE(a.is_null());
  ASSERT_FALSE(b.is_null());
  EXPECT_EQ(a.off, 4);
  EXPECT_EQ(b.off, 4);
  // Data starts 4 bytes into the block's first paragraph, so 100 bytes take (100 + 4 + 15) / 16 =
  // 7 paragraphs.
  EXPECT_GE(b.seg, a.seg + (100 + 4 + 15) / 16);
  EXPECT_TRUE(r.farmalloc(0).is_null());
  // A freed block is reused; freeing the top block gives its space back.
  r.farfree(a);
  // With b still allocated above it, the hole left by a is the place to fill: 50 + 4 bytes need 4
  // of its 7 paragraphs.
  pc::FarPtr c = r.farmalloc(50);
  EXPECT_EQ(c.seg, a.seg);
  r.farfree(b);
  r.farfree(c);
  EXPECT_EQ(r.farcoreleft(), free0);
  // Exactly the reported figure can be allocated, and not a paragraph more.
  uint32_t left = r.farcoreleft();
  EXPECT_TRUE(r.farmalloc(left + 16).is_null());
  pc::FarPtr all = r.farmalloc(left);
  EXPECT_FALSE(all.is_null());
  EXPECT_EQ(r.farcoreleft(), 0u);
  EXPECT_TRUE(r.farmalloc(1).is_null());
}

TEST(Runtime, ArgumentsComeFromThePspCommandTail) {
  pc::Machine m({});
  rt::Runtime r(m, host::load_program(m, "GAME\\ second"));
  EXPECT_EQ(r.args(), (std::vector<std::string>{"GAME\\", "second"}));
}

TEST(Format, ConversionsLikePrintf) {
  struct Case {
    const char* fmt;
    std::initializer_list<rt::FormatArg> args;
    const char* expected;
  };
  // A plain %u keeps the low 16 bits, so 0x12345 prints as 0x2345 = 9029, while %lu prints all 32.
  const Case cases[] = {
      {"%s: Datei", {std::string_view("a/b.ani")}, "a/b.ani: Datei"},
      {"%u Bytes", {uint32_t{65535}}, "65535 Bytes"},
      {"%u", {uint32_t{0x12345}}, "9029"},  // 16-bit
      {"%lu", {uint32_t{605856}}, "605856"},
      {"bei %p", {pc::FarPtr{0, 0x1A2B}}, "bei 0000:1A2B"},
      {"%04x|%-3d|%c|%%", {uint32_t{0xab}, int32_t{-5}, uint32_t{'Z'}}, "00ab|-5 |Z|%"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::format(c.fmt, c.args), c.expected) << c.fmt;
}

}  // namespace
