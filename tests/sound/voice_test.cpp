// Speech through the CT-VOICE driver: initialisation, the status word the intro waits on,
// output from byte 26, the null pointer, and the exit hook.
#include <gtest/gtest.h>

#include "data/loader.h"
#include "media/voc_writer.h"
#include "pc/ct_voice.h"
#include "pc/sound_blaster.h"
#include "sound/voice.h"
#include "sound_program_fixture.h"

namespace {

using sound_testing::SoundProgram;

// Names the braced list's type, because a bare {1, 2, 3} inside EXPECT_EQ would be split at its
// commas into separate macro arguments.
std::vector<uint32_t> calls(std::initializer_list<uint32_t> c) { return c; }

const std::vector<uint32_t>& voice_calls(SoundProgram& s) {
  return s.machine().trace().seq(pc::trace_key::kVoiceCalls);
}

// A voice file loaded at offset 0 of a block.
pc::FarPtr load_voc(SoundProgram& s, const std::vector<uint8_t>& file) {
  pc::FarPtr block = zolk::para_alloc(s.p(), static_cast<uint32_t>(file.size()));
  s.p().mem().copy_in(block.linear(), file.data(), file.size());
  return block;
}

// Port and interrupt go to the driver as functions 1 and 2 before voice_init. When the card
// answers, voice_init adds calls 3, 4 and 5 to the trace; when it fails, the trace ends at 3.
void configure(SoundProgram& s, uint16_t port, uint16_t irq) {
  zolk::voice_driver(s.p(), 1, port);
  zolk::voice_driver(s.p(), 2, irq);
  zolk::voice_init(s.p());
}

TEST(Voice, PlaysFromByte26WhileTheStatusWordRuns) {
  SoundProgram s;
  configure(s, 0x220, 7);
  EXPECT_EQ(voice_calls(s), calls({1, 2, 3, 4, 5}));
  EXPECT_TRUE(s.machine().device<pc::SoundBlaster>().speaker_on());
  EXPECT_EQ(zolk::voice_status(s.p()), 0);

  std::vector<uint8_t> file = media::write_voc(std::vector<uint8_t>(2000, 180), 10000);
  // The header's offset field points elsewhere, at a block that would play far longer.
  file[20] = static_cast<uint8_t>(file.size());
  const std::vector<uint8_t> decoy = media::VocBuilder().silence(60000, 0).finish();
  // The decoy's own file header is skipped, so only its blocks follow the real sample.
  file.insert(file.end(), decoy.begin() + media::kVocHeaderBytes, decoy.end());
  const pc::FarPtr data = load_voc(s, file);
  const uint64_t start = s.machine().clock().now();
  zolk::voice_play(s.p(), data);
  EXPECT_EQ(voice_calls(s).back(), 6u);
  EXPECT_NE(zolk::voice_status(s.p()), 0);
  while (zolk::voice_status(s.p()) != 0) s.machine().clock().advance_to_next_event();
  // At 10000 Hz a sample lasts 100 us, so 2000 samples take 0.2 s, converted here to clock ticks.
  // Stepping from event to event makes the measured end exact.
  EXPECT_EQ(s.machine().clock().now() - start, 2000u * 100 * pc::kPitHz / 1000000);
}

TEST(Voice, AFailedInitialisationLeavesSpeechSilent) {
  for (uint16_t port : {uint16_t{0x240}, uint16_t{0x220}}) {
    pc::MachineConfig c;
    // Two ways to fail: a card is present but the port given is 240h, or the port is 220h and
    // there is no card.
    c.sound_blaster = port == 0x220 ? false : true;
    SoundProgram s(c);
    configure(s, port, 7);
    EXPECT_EQ(voice_calls(s), calls({1, 2, 3}));
    const pc::FarPtr data = load_voc(s, media::write_voc(std::vector<uint8_t>(100, 180), 8000));
    zolk::voice_play(s.p(), data);
    EXPECT_EQ(zolk::voice_status(s.p()), 0);
    zolk::voice_stop(s.p());
    zolk::voice_shutdown(s.p());
    // Play still reaches the driver as 6, and stop and shutdown together add 8, 8 and 9, though
    // nothing sounds.
    EXPECT_EQ(voice_calls(s), calls({1, 2, 3, 6, 8, 8, 9}));
  }
}

TEST(Voice, NullPointerMakesNoCall) {
  SoundProgram s;
  // Nothing is configured first, so the trace starts empty and a single driver call would show.
  zolk::voice_play(s.p(), {});
  EXPECT_TRUE(voice_calls(s).empty());
}

TEST(Voice, StopEndsTheSampleAndShutdownRunsAtExit) {
  SoundProgram s;
  configure(s, 0x220, 7);
  zolk::voice_play(s.p(), load_voc(s, media::write_voc(std::vector<uint8_t>(30000, 90), 8000)));
  // 30000 samples at 8000 Hz last 3.75 s, so one second in, the sample is still running and the
  // stop has something to end.
  s.machine().clock().advance_to(s.machine().clock().now() + pc::kPitHz);
  EXPECT_NE(zolk::voice_status(s.p()), 0);
  zolk::voice_stop(s.p());
  EXPECT_EQ(zolk::voice_status(s.p()), 0);
  EXPECT_EQ(s.p().rt.finish(0), 0);
  EXPECT_EQ(voice_calls(s), calls({1, 2, 3, 4, 5, 6, 8, 8, 9}));
  EXPECT_FALSE(s.machine().device<pc::CtVoiceDriver>().initialised());
}

}  // namespace
