// Whole runs that end through the fatal path: a missing file at any stage, too little memory
// for each of the title sequence's large blocks.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run_fixture.h"

namespace {

using testing_support::MediaRun;
using testing_support::Timeline;

TEST(FailureRun, AMissingFileEndsWithItsNameAtAnyStage) {
  const char* const files[] = {
      "introgra/v2intro1.ani", "samples/intro.voc",     "introgra/v2intro2.ani", "introgra/v2intro3.ani",
      "introgra/v2intro5.ani", "introgra/v2intro6.ani", "introgra/v2intro7.ani", "introgra/introptr.gra",
      "introgra/introlbs.gra", "introgra/introadg.gra", "introgra/intropic.pic", "introgra/introtxt.gra",
      "introgra/introcrd.gra",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    MediaRun run;
    std::filesystem::remove(run.dir.path() / file);
    EXPECT_EQ(run.s().run(), 3);
    EXPECT_EQ(run.s().text_row(0), std::string(file) + ": Datei nicht gefunden");
    EXPECT_EQ(run.s().video_mode(), 0x13);  // the fatal path sets mode 13h again after the key
  }
}

// Paragraphs the heap can still give when farcoreleft reports `bytes`.
uint32_t paras_left(uint32_t bytes) { return (bytes + 16) / 16; }
// Paragraphs a ParaBlock of n bytes takes from the far heap (its 16 bytes of alignment slack
// and the heap's 4-byte header, in whole paragraphs).
uint32_t block_paras(uint32_t n) { return (n + 16 + 4 + 15) / 16; }

struct MemoryProbe {
  uint32_t intro_start = 0;  // paragraphs left before v2intro1's head is loaded
  uint32_t title = 0;        // ... before the OffscreenBuffer is taken
  uint32_t credits = 0;      // ... before credits_step takes its frame buffer
};

// Measures in a run with the default 640 KiB.
MemoryProbe probe_memory() {
  MediaRun run;
  const Timeline t(run.spec_);
  MemoryProbe m;
  const media::TestMediaSpec& recipe = run.spec_;
  run.s().at(1, [&](pc::Machine&, zolk::Program& p) {
    // The head and the speech block are held while the fade-in runs.
    m.intro_start =
        paras_left(p.rt.farcoreleft()) + block_paras(50000) + block_paras(recipe.speech_samples + 33);
  });
  run.s().at(Timeline::title_frame(t.intro_end, 1), [&](pc::Machine&, zolk::Program& p) {
    m.title = paras_left(p.rt.farcoreleft()) + block_paras(64000);
  });
  const uint64_t first_pass_frame = Timeline::title_frame(t.intro_end, Timeline::kTitleLimit) + 32 + 32 + 1;
  run.s().at(first_pass_frame, [&](pc::Machine&, zolk::Program& p) {
    m.credits = paras_left(p.rt.farcoreleft()) + block_paras(64000);
  });
  EXPECT_EQ(run.s().run(), 0);
  return m;
}

struct MemoryCase {
  const char* what;
  uint32_t needed_bytes;
  // Paragraphs to take away from the 640 KiB run for the allocation to fail, and the most
  // that may be taken for everything before it still to fit.
  uint32_t min_short, max_short;
  uint64_t fails_at;  // the retrace the run has reached when the allocation fails
};

TEST(FailureRun, TooLittleMemoryNamesTheSizeOfTheBlockThatDidNotFit) {
  const MemoryProbe m = probe_memory();
  ASSERT_GT(m.intro_start, 0u);
  const uint32_t speech = block_paras(media::TestMediaSpec{}.speech_samples + 33);
  const Timeline t{media::TestMediaSpec{}};
  const MemoryCase cases[] = {
      {"v2intro1's head", 50000, m.intro_start - block_paras(50000) + 1, m.intro_start, 0},
      {"the speech sample (load_file reports 65535)", 65535, m.intro_start - block_paras(50000) - speech + 1,
       m.intro_start - block_paras(50000), 0},
      {"the OffscreenBuffer", 64000, m.title - block_paras(64000) + 1,
       m.intro_start - block_paras(50000) - speech, t.intro_end},
      {"credits_step's frame buffer", 64000, m.credits - block_paras(64000) + 1, m.title - block_paras(64000),
       Timeline::title_frame(t.intro_end, Timeline::kTitleLimit) + 32 + 32},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The smallest whole KiB that takes away enough.
    const uint32_t short_kib = (c.min_short + 63) / 64;
    ASSERT_LE(short_kib * 64, c.max_short) << "no memory size in KiB falls into the window";
    pc::MachineConfig config = MediaRun::quiet_config();
    config.conventional_kib = 640 - short_kib;
    MediaRun run({}, config);
    EXPECT_EQ(run.s().run(), 2);
    EXPECT_EQ(run.s().retraces(), c.fails_at + 1);  // the message waits one retrace for its key
    EXPECT_EQ(run.s().text_row(0), "Zuwenig Speicher");
    EXPECT_EQ(run.s().text_row(1), "Ben\x94tigter Speicher: " + std::to_string(c.needed_bytes) + " Bytes");
    const std::string available = run.s().text_row(2);
    const std::string prefix = "Vorhandener Speicher: ";
    ASSERT_EQ(available.rfind(prefix, 0), 0u);
    EXPECT_LT(std::stoul(available.substr(prefix.size())), c.needed_bytes);
  }
}

}  // namespace
