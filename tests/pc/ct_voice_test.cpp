// The Sound Blaster and its CT-VOICE driver: initialisation at the configured port and
// interrupt only, the status word in virtual time, the block types, stopping, damaged voice
// data, and the samples as heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "media/voc_writer.h"
#include "pc/ct_voice.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/sound_blaster.h"
#include "sound_bench.h"
#include "support/fixture.h"

namespace {

constexpr pc::FarPtr kEntry{0x9000, 0};
// Linear address 0x80010, well above 0x20000, where place() puts voice files by default.
constexpr pc::FarPtr kStatus{0x8000, 0x0010};
constexpr uint8_t kTc8000 = 131;  // 125 us per sample

// The time `samples` take at time constant tc.
uint64_t duration(uint64_t samples, uint8_t tc) { return samples * (256u - tc) * pc::kPitHz / 1000000; }

// A machine with the driver installed, called the way a program does it: a far call with the
// function number in BX. As the tests use them, 1 sets the port, 2 the interrupt, 3 initialises, 4
// switches the speaker, 5 gives the address of the status word, 6 plays the blocks at ES:DI, 8
// stops and 9 shuts down. The usual order is init(), place(), then function 6 directly or through
// play_time().
class VoiceBench {
 public:
  explicit VoiceBench(pc::MachineConfig config = {}) : machine_(std::move(config)) {
    machine_.device<pc::CtVoiceDriver>().install_entry(kEntry);
  }
  pc::Machine& machine() { return machine_; }
  pc::Regs call(uint16_t bx, uint16_t ax = 0, pc::FarPtr es_di = {}) {
    // Registers not named here start at their defaults; the caller gets the whole set back as the
    // driver left it.
    pc::Regs r{.ax = ax, .bx = bx, .di = es_di.off, .es = es_di.seg};
    machine_.call_far(kEntry, r);
    return r;
  }
  // Functions 1, 2, 3; and 4 and 5 when 3 succeeded. Returns the result of 3.
  uint16_t init(uint16_t port = 0x220, uint16_t irq = 7) {
    call(1, port);
    call(2, irq);
    const uint16_t result = call(3).ax;
    // After a failed function 3 the speaker and status word are left unset, so a test can go on to
    // examine a driver that was never set up.
    if (result == 0) {
      call(4, 1);
      call(5, 0, kStatus);
    }
    return result;
  }
  uint16_t status() { return machine_.memory().read16(kStatus); }
  // Copies a voice file to `linear` and returns the address of its first block.
  pc::FarPtr place(const std::vector<uint8_t>& file, uint32_t linear = 0x20000) {
    // What would lie past the end of memory is left out.
    machine_.memory().copy_in(linear, file.data(), std::min<size_t>(file.size(), pc::Memory::kSize - linear));
    // The file header is skipped because function 6 expects the first block. The offset is kept
    // below 16: a file at 0x20000 with its 26-byte header gives 0x2001A, or 2001:000A.
    const uint32_t blocks = linear + media::kVocHeaderBytes;
    return {static_cast<uint16_t>(blocks >> 4), static_cast<uint16_t>(blocks & 15)};
  }
  // Plays and returns how long the status word stayed non-zero; the status right after the
  // call in `at_start`.
  uint64_t play_time(pc::FarPtr blocks, uint16_t* at_start = nullptr, uint64_t limit = 60 * pc::kPitHz) {
    // The clock jumps from event to event, so the result is exact to the tick at which the word is
    // cleared. Output that ends within the call itself gives 0, and the limit of 60 virtual
    // seconds ends the wait for output that would not stop.
    const uint64_t start = machine_.clock().now();
    call(6, 0, blocks);
    if (at_start) *at_start = status();
    while (status() != 0 && machine_.clock().now() - start < limit) machine_.clock().advance_to_next_event();
    return machine_.clock().now() - start;
  }

 private:
  pc::Machine machine_;
};

// Settings not named here keep their defaults, so the cases differ only in the card.
pc::MachineConfig card_at(uint16_t port, uint8_t irq, bool present = true) {
  pc::MachineConfig c;
  c.sb_port = port;
  c.sb_irq = irq;
  c.sound_blaster = present;
  return c;
}

// Checks that function 3 succeeds only when both settings match the card, reports which one is
// wrong, and touches the interrupt vector only on success.
TEST(CtVoice, InitialisesOnlyWithTheCardAtThePortAndInterrupt) {
  const struct Case {
    pc::MachineConfig card;
    uint16_t port, irq, result;
  } cases[] = {
      {card_at(0x220, 7), 0x220, 7, 0},
      {card_at(0x240, 5), 0x240, 5, 0},
      {card_at(0x220, 7), 0x240, 7, pc::CtVoiceDriver::kInitNoCard},
      {card_at(0x220, 7), 0x220, 5, pc::CtVoiceDriver::kInitNoInterrupt},
      {card_at(0x220, 7), 0x220, 20, pc::CtVoiceDriver::kInitNoInterrupt},
      {card_at(0x220, 7, false), 0x220, 7, pc::CtVoiceDriver::kInitNoCard},
  };
  for (const Case& c : cases) {
    VoiceBench b(c.card);
    // Interrupts 0 to 7 use vectors 0x08 to 0x0F, so 7 gives 0x0F and 5 gives 0x0D. The mask keeps
    // the invalid 20 in range: it becomes 4, and vector 0x0C is watched.
    const uint8_t vector = static_cast<uint8_t>(0x08 + (c.irq & 7));
    const pc::FarPtr before = b.machine().vector(vector);
    EXPECT_EQ(b.init(c.port, c.irq), c.result) << std::hex << c.port << " " << c.irq;
    EXPECT_EQ(b.machine().device<pc::CtVoiceDriver>().initialised(), c.result == 0);
    if (c.result == 0) {
      // The driver's interrupt handler lies 0x10 bytes past its entry point.
      EXPECT_EQ(b.machine().vector(vector), kEntry + 0x10);
      EXPECT_TRUE(b.machine().device<pc::SoundBlaster>().speaker_on());
      // Function 9 must undo what init() did: speaker off and, checked below, the old vector put
      // back.
      b.call(9);
      EXPECT_FALSE(b.machine().device<pc::SoundBlaster>().speaker_on());
    }
    // Holds on both paths: after a failure the vector was never changed, after a success function
    // 9 has restored it.
    EXPECT_EQ(b.machine().vector(vector), before);
  }
}

TEST(CtVoice, EveryCallIsHarmlessWithoutAnInitialisedCard) {
  // Covers a machine with no card, and one whose card sits at 0x220 while the driver is told
  // 0x280.
  for (bool card : {false, true}) {
    VoiceBench b(card_at(0x220, 7, card));
    // A recognisable value, so that any write to the status word shows up, even one of zero.
    b.machine().memory().write16(kStatus, 0x1234);
    b.call(1, 0x280);  // nothing answers there
    EXPECT_NE(b.call(3).ax, 0);
    b.call(5, 0, kStatus);
    const pc::FarPtr blocks = b.place(media::write_voc(std::vector<uint8_t>(100, 200), 8000));
    b.call(6, 0, blocks);
    b.call(8);
    b.call(9);
    EXPECT_EQ(b.status(), 0x1234);
    // Refused calls must not reach the card at all, though the trace still lists them in the order
    // they were made.
    EXPECT_TRUE(b.machine().trace().seq(pc::trace_key::kDspCommands).empty());
    const std::vector<uint32_t> calls = {1, 3, 5, 6, 8, 9};
    EXPECT_EQ(b.machine().trace().seq(pc::trace_key::kVoiceCalls), calls);
  }
}

TEST(CtVoice, KeepsEveryRegisterButAx) {
  VoiceBench b;
  // The order matters: 1, 2 and 3 set up the driver, so the functions after them run on a live
  // card, and 9 comes after those that need it. The numbers 0, 7 and 12 are used nowhere else in
  // these tests and must keep the registers too.
  for (int fn : {1, 2, 3, 4, 5, 6, 8, 9, 0, 7, 12}) {
    const auto f = static_cast<uint16_t>(fn);
    // ES:DI starts as 8000:0010, the address of kStatus, which is what function 5 needs. The other
    // registers get distinct patterns so that a swap or a clobber is visible.
    pc::Regs in{.ax = f == 1 ? uint16_t{0x220}
                    : f == 2 ? uint16_t{7}
                             : uint16_t{1},
                .bx = f,
                .cx = 0x1111,
                .dx = 0x2222,
                .si = 0x3333,
                .di = 0x0010,
                .bp = 0x4444,
                .ds = 0x5555,
                .es = 0x8000};
    if (f == 6) in.es = b.place(media::write_voc(std::vector<uint8_t>(10, 128), 8000)).seg;
    pc::Regs out = in;
    b.machine().call_far(kEntry, out);
    // AX may carry a result, so it is put back before the comparison and the rest must match as it
    // stands.
    out.ax = in.ax;
    EXPECT_EQ(sound_testing::regs_text(out), sound_testing::regs_text(in)) << "function " << f;
  }
}

// Pins the length of the status word to the tick. 8000 samples of 125 us are one second, so the
// end lies kPitHz ticks after the call.
TEST(CtVoice, StatusWordIsNonZeroForExactlyTheSample) {
  VoiceBench b;
  ASSERT_EQ(b.init(), 0);
  EXPECT_EQ(b.status(), 0);
  const pc::FarPtr blocks = b.place(media::write_voc(std::vector<uint8_t>(8000, 160), 8000));
  const uint64_t start = b.machine().clock().now();
  b.call(6, 0, blocks);
  EXPECT_EQ(b.status(), pc::CtVoiceDriver::kStatusPlaying);
  const uint64_t end = start + duration(8000, kTc8000);
  // One tick before the end the word must still be set, and on the end tick itself it must be
  // clear; an error of one tick either way fails.
  b.machine().clock().advance_to(end - 1);
  EXPECT_NE(b.status(), 0);
  b.machine().clock().advance_to(end);
  EXPECT_EQ(b.status(), 0);
  EXPECT_FALSE(b.machine().device<pc::CtVoiceDriver>().output_running());
  const std::vector<uint32_t> calls = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(b.machine().trace().seq(pc::trace_key::kVoiceCalls), calls);
}

// Plays one small file per block kind and compares the time the status word stays set with the
// time its samples should take.
TEST(CtVoice, BlockKindsTakeTheirTime) {
  const std::vector<uint8_t> s100(100, 170), s300(300, 90);
  // A time constant is 256 minus the microseconds per sample: 256 - 100 = 156.
  const uint8_t tc10k = 156;  // 100 us
  // Sound data, silence, and the rest take time; a run of any of them at one time constant
  // plays back to back.
  const struct Case {
    const char* what;
    // A repeat count of 2 means two more plays, so 100 samples take the time of 300. The extended
    // block holds a 16-bit constant whose high byte is used: 65536 - 25600 = 39936, and 39936 /
    // 256 = 156, the same as tc10k. For stereo at 8000 Hz it is 49536, whose high byte 193 gives
    // 63 us for each of the 300 bytes.
    std::vector<uint8_t> file;
    // Worked out from the total number of samples, so it is rounded down once. A gap or a separate
    // rounding between blocks would show as a difference.
    uint64_t ticks;
  } cases[] = {
      {"sound", media::VocBuilder().sound(s300, kTc8000).finish(), duration(300, kTc8000)},
      {"silence", media::VocBuilder().silence(500, tc10k).finish(), duration(500, tc10k)},
      {"continuation", media::VocBuilder().sound(s300, kTc8000).continuation(s100).finish(),
       duration(400, kTc8000)},
      {"continuation without sound first",
       media::VocBuilder().continuation(s100).sound(s100, kTc8000).finish(), duration(100, kTc8000)},
      {"sound then silence", media::VocBuilder().sound(s100, kTc8000).silence(300, kTc8000).finish(),
       duration(400, kTc8000)},
      {"repeat 3 times", media::VocBuilder().repeat_start(2).sound(s100, kTc8000).repeat_end().finish(),
       duration(300, kTc8000)},
      {"extended overrides the rate",
       media::VocBuilder().extended(65536 - 256000000 / 10000, 0, 0).sound(s300, kTc8000).finish(),
       duration(300, tc10k)},
      {"new format 8-bit mono", media::VocBuilder().new_format(s300, 10000, 8, 1, 0).finish(),
       duration(300, tc10k)},
      {"new format 16-bit as silence",
       media::VocBuilder().new_format(std::vector<uint8_t>(600, 0), 10000, 16, 1, 4).finish(),
       duration(300, tc10k)},
      {"4-bit packing as silence", media::VocBuilder().sound(s100, kTc8000, 1).finish(),
       duration(200, kTc8000)},
      {"stereo as silence",
       media::VocBuilder().extended(65536 - 256000000 / 16000, 0, 1).sound(s300, 0).finish(),
       duration(300, (65536 - 256000000 / 16000) >> 8)},
      {"text, marker and unknown blocks take none",
       media::VocBuilder().text("hello").marker(3).raw_block(0x42, {1, 2, 3}).sound(s100, kTc8000).finish(),
       duration(100, kTc8000)},
      {"nothing after the terminator", media::VocBuilder().sound(s100, kTc8000).finish(true),
       duration(100, kTc8000)},
  };
  for (const Case& c : cases) {
    // A fresh machine per case keeps the rate, repeat state and status of one file from affecting
    // the next.
    VoiceBench b;
    ASSERT_EQ(b.init(), 0);
    std::vector<uint8_t> file = c.file;
    if (std::string(c.what) == "nothing after the terminator") {
      const std::vector<uint8_t> more = media::VocBuilder().sound(s300, kTc8000).finish();
      // Only the blocks of the second file are added, without its header. If the terminator were
      // ignored, 300 more samples would play and the time would be four times too long.
      file.insert(file.end(), more.begin() + media::kVocHeaderBytes, more.end());
    }
    uint16_t at_start = 0;
    EXPECT_EQ(b.play_time(b.place(file), &at_start), c.ticks) << c.what;
    EXPECT_NE(at_start, 0) << c.what;
  }
}

// Three sounds of 800 samples each, with marker 7 after the first and marker 0 after the second.
// The checks fall in the middle of the second sound (sample 1200), the middle of the third (2000)
// and past the end (2800 of 2400).
TEST(CtVoice, MarkersShowInTheStatusWord) {
  VoiceBench b;
  ASSERT_EQ(b.init(), 0);
  const std::vector<uint8_t> s(800, 150);
  b.call(6, 0,
         b.place(media::VocBuilder()
                     .sound(s, kTc8000)
                     .marker(7)
                     .sound(s, kTc8000)
                     .marker(0)
                     .sound(s, kTc8000)
                     .finish()));
  EXPECT_EQ(b.status(), pc::CtVoiceDriver::kStatusPlaying);
  b.machine().clock().advance_to(b.machine().clock().now() + duration(1200, kTc8000));
  EXPECT_EQ(b.status(), 7);
  b.machine().clock().advance_to(b.machine().clock().now() + duration(800, kTc8000));
  EXPECT_EQ(b.status(), 7);  // marker 0 would end the wait too early: it leaves the word alone
  b.machine().clock().advance_to(b.machine().clock().now() + duration(800, kTc8000));
  EXPECT_EQ(b.status(), 0);
}

// Stopping has to clear the status word, silence the card and leave no transfer behind, yet keep
// the driver ready for another play without a new init().
TEST(CtVoice, StopEndsOutputAtOnceAndPlayStartsAgain) {
  VoiceBench b;
  ASSERT_EQ(b.init(), 0);
  const pc::FarPtr endless = b.place(media::VocBuilder()
                                         .repeat_start(0xFFFF)
                                         .sound(std::vector<uint8_t>(1000, 140), kTc8000)
                                         .repeat_end()
                                         .finish());
  b.call(6, 0, endless);
  // One pass is 125 ms, so after ten seconds the loop has gone round about 80 times and must still
  // be playing.
  b.machine().clock().advance_to(b.machine().clock().now() + 10 * pc::kPitHz);
  EXPECT_NE(b.status(), 0);
  b.call(8);
  EXPECT_EQ(b.status(), 0);
  EXPECT_FALSE(b.machine().device<pc::SoundBlaster>().playing());
  // Counted after the stop: a transfer still pending would raise its interrupt during the next
  // second and change the number.
  const uint64_t irqs = b.machine().device<pc::SoundBlaster>().irq_count();
  b.machine().clock().advance_to(b.machine().clock().now() + pc::kPitHz);
  EXPECT_EQ(b.machine().device<pc::SoundBlaster>().irq_count(), irqs);
  EXPECT_EQ(b.status(), 0);
  const pc::FarPtr once = b.place(media::write_voc(std::vector<uint8_t>(500, 100), 8000), 0x30000);
  EXPECT_EQ(b.play_time(once), duration(500, kTc8000));
}

// A block whose length does not fit in memory is refused as a whole rather than played up to the
// end, while sound blocks before it still play in full.
TEST(CtVoice, DamagedVoiceDataEndsOutputWithoutLeavingMemory) {
  const std::vector<uint8_t> s(200, 150);
  const struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // Linear address of the file. In the second case the 26-byte header and 100 bytes of the block
    // fit before the end of memory, but the block holds 200 samples, so none of it plays.
    uint32_t at;
    // Zero means the status word is already clear when function 6 returns. For the endless repeat
    // with nothing to play, this also shows that the driver gives up instead of looping within the
    // call.
    uint64_t ticks;
  } cases[] = {
      {"length past the end of memory",
       media::VocBuilder().raw_block(1, {kTc8000, 0, 1, 2}, 0xFFFFFF).finish(), 0x20000, 0},
      {"block at the very end of memory", media::VocBuilder().sound(s, kTc8000).finish(false),
       pc::Memory::kSize - 26 - 100, 0},
      {"sound, then a length past the end",
       media::VocBuilder().sound(s, kTc8000).raw_block(2, {1}, 0xFFFFF0).finish(), 0x20000,
       duration(200, kTc8000)},
      {"endless repeat that takes no time",
       media::VocBuilder().repeat_start(0xFFFF).marker(1).text("x").repeat_end().finish(), 0x20000, 0},
      {"repeat end without a start", media::VocBuilder().repeat_end().sound(s, kTc8000).finish(), 0x20000,
       duration(200, kTc8000)},
      {"too short blocks",
       media::VocBuilder()
           .raw_block(1, {kTc8000})
           .raw_block(3, {1})
           .raw_block(8, {})
           .raw_block(9, {1, 2})
           .finish(),
       0x20000, 0},
      {"new format with rate 0", media::VocBuilder().new_format(s, 0, 8, 1, 0).finish(), 0x20000, 0},
  };
  for (const Case& c : cases) {
    VoiceBench b;
    ASSERT_EQ(b.init(), 0);
    EXPECT_EQ(b.play_time(b.place(c.file, c.at)), c.ticks) << c.what;
    EXPECT_EQ(b.status(), 0) << c.what;
  }
}

// Random bytes as voice data: output always ends or is stopped, nothing but the status word
// is written, and every DMA transfer lies inside memory.
TEST(CtVoice, RandomVoiceDataIsHarmless) {
  // A fixed seed gives the same rounds on every run, so a failing round number can be reproduced.
  std::mt19937 rng(5);
  VoiceBench b;
  ASSERT_EQ(b.init(), 0);
  pc::Memory& mem = b.machine().memory();
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> junk(std::uniform_int_distribution<size_t>(1, 600)(rng));
    for (auto& v : junk) v = static_cast<uint8_t>(rng());
    // Mostly small block lengths, so that many block types are walked.
    for (size_t i = 0; i + 3 < junk.size(); i += 7) {
      // Writes a block header every seven bytes: a type from 0 to 10, then a length whose upper
      // two bytes are zero, so it is at most 255 and the walk usually stays inside the junk.
      junk[i] = static_cast<uint8_t>(rng() % 11);
      junk[i + 2] = 0;
      junk[i + 3] = 0;
    }
    // The start may be as late as the last byte of memory, which makes blocks run into its end;
    // the copy is cut to what fits.
    const uint32_t at = std::uniform_int_distribution<uint32_t>(0x20000, pc::Memory::kSize - 1)(rng);
    const size_t n = std::min<size_t>(junk.size(), pc::Memory::kSize - at);
    mem.copy_in(at, junk.data(), n);
    // Taken after the junk is in place and before the play call, so only what the driver and the
    // card write can differ.
    std::vector<uint8_t> before(mem.host(0), mem.host(0) + pc::Memory::kSize);
    b.call(6, 0, pc::FarPtr{static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)});
    b.machine().clock().advance_to(b.machine().clock().now() + 2 * pc::kPitHz);
    // Two seconds may be too short for some rounds, so the stop makes the next check hold whether
    // the output had ended or not.
    b.call(8);
    EXPECT_EQ(b.status(), 0);
    mem.write16(kStatus, 0);
    // The status word is the one place the driver may write. Zeroing it in memory and in the copy
    // takes it out of the comparison.
    before[kStatus.linear()] = before[kStatus.linear() + 1] = 0;
    // The interrupt vector table and the timer count in the BIOS data area move on by
    // themselves; everything else must be as it was.
    for (uint32_t lin = 0x500; lin < pc::Memory::kSize; ++lin)
      if (mem.read8(lin) != before[lin]) {
        // Reports the first changed byte and leaves the loop, so a round adds one failure instead
        // of thousands.
        ADD_FAILURE() << "round " << round << ": byte " << std::hex << lin << " changed";
        break;
      }
    // Clears this round's bytes so that they cannot serve as blocks for a later round that starts
    // nearby.
    mem.fill(at, 0, n);
  }
}

// What the card plays, as heard at the mixer's output.
std::vector<int16_t> heard_left(VoiceBench& b, const std::vector<int16_t>& stereo) {
  (void)b;
  std::vector<int16_t> left;
  // Output is interleaved left, right, so the left channel is the even entries.
  for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  return left;
}

// The tests set this rate to that of the voice, so one output frame stands for one sample and the
// two can be compared by index.
pc::MachineConfig output_at(uint32_t rate_hz) {
  pc::MachineConfig c;
  c.audio_rate_hz = rate_hz;
  c.fx_driver = false;
  return c;
}

// The samples from the first one that is not silent on.
std::vector<int16_t> from_first_sound(const std::vector<int16_t>& v) {
  auto it = std::find_if(v.begin(), v.end(), [](int16_t s) { return s != 0; });
  // Output that is silent throughout gives an empty vector, which the caller's size check then
  // reports.
  return std::vector<int16_t>(it, v.end());
}

TEST(CtVoice, PlaysEverySampleOnceAtTheOutputRate) {
  std::vector<uint8_t> samples(70000);
  // Values run from 129 to 248 and never hit 128, the silent level, so the search for the first
  // sound cannot drop a sample. At 70000 bytes the data is longer than a 64 KiB page and must
  // cross a boundary wherever it lies.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(129 + (i * 7) % 120);
  VoiceBench b(output_at(8000));
  std::vector<int16_t> stereo;
  b.machine().device<pc::Mixer>().set_sink(
      [&stereo](const int16_t* s, size_t frames) { stereo.insert(stereo.end(), s, s + frames * 2); });
  ASSERT_EQ(b.init(), 0);
  // Starts the voice at an arbitrary tick instead of at zero, where output begins.
  b.machine().clock().advance_to(1234);
  // Across a 64 KiB page: the driver splits the transfer there, the run goes on seamlessly.
  b.play_time(b.place(media::write_voc(samples, 8000), 0x2FFF0));
  // Another tenth of a second, or 800 frames, lets the mixer deliver the tail and the silence
  // after it.
  b.machine().clock().advance_to(b.machine().clock().now() + pc::kPitHz / 10);
  const std::vector<int16_t> left = from_first_sound(heard_left(b, stereo));
  ASSERT_GE(left.size(), samples.size());
  // The card uses half of the 16-bit range: 129 gives 128 and 248 gives 15360. An exact match by
  // index rules out dropped and doubled samples.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(left[i], (samples[i] - 128) * 128) << "sample " << i;
  // Silence directly after the last sample shows that the sound did not run on.
  EXPECT_EQ(left[samples.size()], 0);
  for (size_t i = 0; i < stereo.size(); i += 2) ASSERT_EQ(stereo[i], stereo[i + 1]);
}

TEST(CtVoice, SpeakerOffIsSilent) {
  VoiceBench b(output_at(8000));
  std::vector<int16_t> stereo;
  b.machine().device<pc::Mixer>().set_sink(
      [&stereo](const int16_t* s, size_t frames) { stereo.insert(stereo.end(), s, s + frames * 2); });
  ASSERT_EQ(b.init(), 0);
  b.call(4, 0);
  // With the speaker off, the voice must still take its full time, since programs wait on the
  // status word.
  EXPECT_EQ(b.play_time(b.place(media::write_voc(std::vector<uint8_t>(4000, 250), 8000))),
            duration(4000, kTc8000));
  // 4000 stereo frames are 8000 values. Without this check an empty output would pass the silence
  // test below.
  EXPECT_GE(stereo.size(), 8000u);
  EXPECT_TRUE(std::all_of(stereo.begin(), stereo.end(), [](int16_t s) { return s == 0; }));
}

// A WAV turned into a .voc by sox plays back as the samples of the WAV.
TEST(CtVoice, VocWrittenBySoxPlaysTheWavSamples) {
  // The test needs an outside program, so a host without it skips instead of failing.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  testing_support::TempDir dir;
  const uint32_t rate = 8000;
  std::vector<int16_t> wav_samples(6000);
  for (size_t i = 0; i < wav_samples.size(); ++i)
    wav_samples[i] = static_cast<int16_t>(std::lround(20000 * std::sin(static_cast<double>(i) * 0.2) *
                                                      std::sin(static_cast<double>(i) * 0.0007)));
  {
    // The stream lives in this block so that the file is flushed and closed before sox opens it.
    std::ofstream out(dir.path() / "in.wav", std::ios::binary);
    // Writes the bytes in host order, which matches the little-endian WAV format on a
    // little-endian host.
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data_bytes = static_cast<uint32_t>(wav_samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the data.
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is PCM, followed by one channel, the rate, the bytes per second, 2 bytes per frame
    // and 16 bits per sample.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    out.write(reinterpret_cast<const char*>(wav_samples.data()), data_bytes);
  }
  const std::string cmd = "sox '" + (dir.path() / "in.wav").string() + "' -b 8 -e unsigned-integer '" +
      (dir.path() / "out.voc").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir.path() / "out.voc", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> voc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(voc.size(), media::kVocHeaderBytes);

  VoiceBench b(output_at(rate));
  std::vector<int16_t> stereo;
  b.machine().device<pc::Mixer>().set_sink(
      [&stereo](const int16_t* s, size_t frames) { stereo.insert(stereo.end(), s, s + frames * 2); });
  ASSERT_EQ(b.init(), 0);
  b.machine().clock().advance_to(777);
  // The rate travels in the file as a one-byte time constant, so the expected time is worked out
  // from that constant and not from the rate itself.
  EXPECT_EQ(b.play_time(b.place(voc)), duration(wav_samples.size(), media::voc_time_constant(rate)));
  b.machine().clock().advance_to(b.machine().clock().now() + pc::kPitHz / 10);
  // Find where the sample begins: the first frame of the output at or after its start.
  std::vector<int16_t> left = heard_left(b, stereo);
  const size_t first = static_cast<size_t>(pc::Mixer::frames_before(777, rate));
  ASSERT_GE(left.size(), first + wav_samples.size());
  for (size_t i = 0; i < wav_samples.size(); ++i) {
    // 8-bit quantisation (with sox's dither) and the card's half-range output.
    ASSERT_NEAR(left[first + i] * 2, wav_samples[i], 2 * 256 + 64) << "sample " << i;
  }
}

}  // namespace
