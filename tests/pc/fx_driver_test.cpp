// The resident FX driver: residency and memory, the hand-over through DOS file calls, song
// refusals, timing in virtual time at any timer rate, looping, silence, fade-out, item areas
// read back during playback, and removal.
#include <gtest/gtest.h>

#include "media/cmf_writer.h"
#include "pc/dos.h"
#include "sound_bench.h"

namespace {

using sound_testing::FxBench;
using sound_testing::song_at_ticks;

// Converts a song time to PIT ticks, rounding down. The product needs 64 bits: tick 14010 times
// 1,193,182 Hz is about 16.7 billion. Tick 10 at 100 per second gives 119318. Converting from the
// start of the song, instead of adding up rounded steps, keeps the error below one PIT tick.
uint64_t ticks_of(uint32_t song_tick, uint16_t ticks_per_second) {
  return uint64_t{song_tick} * pc::kPitHz / ticks_per_second;
}

TEST(FxDriver, IsResidentWithSignaturePspAndEnvironmentAndChainsTheTimer) {
  FxBench b;
  pc::Machine& m = b.machine();
  const pc::FarPtr entry = m.vector(pc::FxDriver::kVector);
  char sig[9] = {};
  // The signature sits 12h bytes past the entry point the vector holds, so it can be found through
  // the vector alone.
  for (int i = 0; i < 8; ++i) sig[i] = static_cast<char>(m.memory().read8(entry + (0x12 + i)));
  EXPECT_STREQ(sig, "FXDRIVER");
  EXPECT_TRUE(b.driver().signature_at_vector());

  const uint16_t psp = b.driver().psp();
  const uint16_t env = b.driver().environment();
  EXPECT_EQ(m.memory().read16(pc::FarPtr{psp, 0x2C}), env);
  bool psp_found = false, env_found = false;
  for (const auto& mcb : m.device<pc::Dos>().memory_chain()) {
    // An MCB takes the one paragraph before its block, so seg + 1 is the segment a program knows
    // the block by.
    if (mcb.seg + 1 == psp) {
      psp_found = true;
      EXPECT_EQ(mcb.owner, psp);
      EXPECT_EQ(mcb.name, "FXDRIVER");
      EXPECT_EQ(mcb.size_paras, pc::FxDriver::kResidentParas);
    }
    if (mcb.seg + 1 == env) {
      env_found = true;
      EXPECT_EQ(mcb.owner, psp);
    }
  }
  // Without these flags the checks inside the loop would pass unnoticed if neither block were in
  // the chain.
  EXPECT_TRUE(psp_found);
  EXPECT_TRUE(env_found);

  // The timer interrupt reaches the driver first and the BIOS tick count still runs.
  EXPECT_NE(m.vector(0x08), pc::FarPtr{});
  EXPECT_EQ(m.routine_name(m.vector(0x08)), "fx driver timer");
  const uint32_t ticks_before = m.memory().read32(0x46C);
  b.wait_timer_interrupts(5);
  // The BIOS keeps its tick count at 0040:006C, linear 46Ch. Five interrupts must raise it by
  // exactly five, so the driver has to pass each one on once.
  EXPECT_EQ(m.memory().read32(0x46C), ticks_before + 5);

  // Another handler hooked over INT 64h hides the signature.
  m.set_vector(pc::FxDriver::kVector, pc::FarPtr{0x1234, 0});
  // The check goes by what the vector points to now, so a driver that is still resident can go
  // unrecognised.
  EXPECT_FALSE(b.driver().signature_at_vector());
}

TEST(FxDriver, NotInstalledWhenTheConfigurationSaysSoOrMemoryIsShort) {
  pc::MachineConfig off;
  off.fx_driver = false;
  pc::MachineConfig small;
  small.conventional_kib = 48;  // DOS's own 24 KiB leave too little
  for (const pc::MachineConfig& c : {off, small}) {
    pc::Machine m(c);
    EXPECT_EQ(m.find_device<pc::FxDriver>(), nullptr);
    EXPECT_EQ(m.routine_name(m.vector(0x08)), "bios timer tick");
    // An install that fails for lack of memory must leave no block behind, neither a PSP nor an
    // environment.
    for (const auto& mcb : m.device<pc::Dos>().memory_chain()) EXPECT_EQ(mcb.owner, 0);
  }
}

// A music block written by hand: note-off events (80h), running status, a system exclusive
// and a meta event on the way.
TEST(FxDriver, ReadsNoteOffsRunningStatusAndSkipsSystemEvents) {
  // Builds a valid file for its header and instruments, then cuts it at the music offset, the
  // little-endian word at 08h, so the track below takes the place of the written one.
  std::vector<uint8_t> file = media::write_cmf(song_at_ticks({}, 100));
  const uint16_t music = static_cast<uint16_t>(file[0x08] | (file[0x09] << 8));
  file.resize(music);
  // Each event starts with the time since the one before, so the times at the right are running
  // sums. At 15 the status byte is left out and 90h carries over; velocity 0 makes that note-on a
  // note-off. The two system events take no time, but their bytes must be stepped over exactly or
  // the note at 20 is lost.
  const std::vector<uint8_t> track = {0x00, 0xC0, 0x01,                    // instrument 1 on channel 0
                                      0x00, 0x90, 0x3C, 0x64,              // 0: on
                                      0x0A, 0x80, 0x3C, 0x40,              // 10: off by 80h
                                      0x00, 0x90, 0x3E, 0x64,              // 10: on
                                      0x05, 0x3E, 0x00,                    // 15: off, running status
                                      0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7,  // system exclusive
                                      0x00, 0xFF, 0x01, 0x02, 'h',  'i',   // text
                                      0x05, 0x90, 0x40, 0x64,              // 20: on
                                      0x0A, 0x80, 0x40, 0x00,              // 30: off by 80h
                                      0x00, 0xFF, 0x2F, 0x00};
  file.insert(file.end(), track.begin(), track.end());
  FxBench b;
  b.write_song("SONG.CMF", file);
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  std::vector<std::pair<uint64_t, uint8_t>> b0;
  // Register B0h belongs to the first voice, and 20h is its key-on bit. Masking out the pitch bits
  // leaves plain on and off changes with their times.
  b.machine().device<pc::OplChip>().set_write_listener([&](uint8_t index, uint8_t value) {
    if (index == 0xB0) b0.emplace_back(b.machine().clock().now(), value & 0x20);
  });
  b.fx(0x01);
  // Read just before 04h starts the song, so this is the song's tick 0.
  const uint64_t start = b.machine().clock().now();
  b.fx(0x04);
  b.run_for(ticks_of(40, 100));
  std::vector<std::pair<uint64_t, uint8_t>> expected;
  // At 10 one note ends and the next begins, so two writes share a time and their order counts:
  // off first, then on.
  for (auto [tick, key] :
       {std::pair<uint32_t, uint8_t>{0, 0}, {0, 0x20}, {10, 0}, {10, 0x20}, {15, 0}, {20, 0x20}, {30, 0}})
    expected.emplace_back(start + ticks_of(tick, 100), key);
  EXPECT_EQ(b0, expected);  // the first write is the reset at the start
  EXPECT_FALSE(b.driver().playing());
}

TEST(FxDriver, ReadsTheSongThroughDosIntoTheItemAreas) {
  FxBench b;
  media::CmfSong song = song_at_ticks({0, 10}, 100);
  // A third instrument on top of the two that song_at_ticks supplies, so the count 14h returns
  // must come from this file.
  song.instruments.push_back(sound_testing::instrument(7));
  b.write_song("SONG.CMF", media::write_cmf(song));

  const pc::FarPtr name = b.name("song.cmf");
  b.machine().trace();
  // The count is taken after the file and name are set up, so the list below holds just the calls
  // the driver made from here on.
  const size_t dos_before = b.machine().trace().seq(pc::trace_key::kDosCalls).size();
  EXPECT_EQ(b.fx(0x14, name.seg, name.off).bx, 3);
  // The size of one item area, the same 16 bytes per instrument that are compared below.
  EXPECT_EQ(b.fx(0x15).bx, 16);
  // Each area must be announced, with its index in BX and its segment in CX, before 00h loads the
  // song into them.
  for (uint16_t i = 0; i < 3; ++i) b.fx(0x10, i, b.item_seg(i), 0);
  b.fx(0x00, name.seg, name.off);
  EXPECT_TRUE(b.driver().song_loaded());

  for (uint16_t i = 0; i < 3; ++i) {
    const auto rec = song.instruments[i].record();
    for (uint16_t k = 0; k < 16; ++k)
      EXPECT_EQ(b.machine().memory().read8(pc::FarPtr{b.item_seg(i), k}), rec[k])
          << "item " << i << " byte " << k;
  }
  // Every byte came through INT 21h: opens, reads, seeks, closes.
  std::vector<uint32_t> calls(
      b.machine().trace().seq(pc::trace_key::kDosCalls).begin() + static_cast<long>(dos_before),
      b.machine().trace().seq(pc::trace_key::kDosCalls).end());
  // 3Dh opens, 3Fh reads, 42h seeks and 3Eh closes. The order is part of the check, and the 15h
  // and 10h calls in between must add nothing to it.
  const std::vector<uint32_t> expected = {0x3D, 0x3F, 0x42, 0x3E,                                       // 14h
                                          0x3D, 0x3F, 0x42, 0x42, 0x3F, 0x3F, 0x3F, 0x42, 0x3F, 0x3E};  // 00h
  EXPECT_EQ(calls, expected);
}

TEST(FxDriver, RefusesWhatItCannotPlay) {
  const std::vector<uint8_t> good = media::write_cmf(song_at_ticks({0}, 100));
  // Returns a copy of the good file with one little-endian header word replaced, so each case
  // differs from a playable song in one field.
  auto with = [&good](size_t at, uint16_t v) {
    std::vector<uint8_t> f = good;
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
    return f;
  };
  std::vector<uint8_t> huge = good;  // a loose file past what one read serves
  huge.resize(good.size() + 0x10000);
  // The instrument offset 8 bytes before the end leaves no room for even one 16-byte record. The
  // file cut to 20h bytes ends before the instrument count at 24h.
  const struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"not a CMF file", std::vector<uint8_t>(64, 'x')},
      {"no instruments", with(0x24, 0)},
      {"zero clock rate", with(0x0C, 0)},
      {"instruments past the end", with(0x06, static_cast<uint16_t>(good.size() - 8))},
      {"music offset past the end", with(0x08, static_cast<uint16_t>(good.size()))},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 0x20)},
      {"music longer than one DOS read", huge},
  };
  for (const Case& c : cases) {
    FxBench b;
    b.write_song("SONG.CMF", c.file);
    const pc::FarPtr name = b.name("SONG.CMF");
    // 14h reports a refusal as zero instruments.
    EXPECT_EQ(b.fx(0x14, name.seg, name.off).bx, 0) << c.what;
  }
  FxBench b;
  const pc::FarPtr name = b.name("MISSING.CMF");
  EXPECT_EQ(b.fx(0x14, name.seg, name.off).bx, 0);
  // Without the announced item areas nothing is loaded.
  b.write_song("SONG.CMF", good);
  const pc::FarPtr song = b.name("SONG.CMF");
  // The file itself is accepted with 2 instruments. Just area 0 is announced next, so the load
  // must fail for want of the second area.
  ASSERT_EQ(b.fx(0x14, song.seg, song.off).bx, 2);
  b.fx(0x10, 0, b.item_seg(0), 0);
  b.fx(0x00, song.seg, song.off);
  EXPECT_FALSE(b.driver().song_loaded());
}

// A song of thousands of notes, its music block far past 24 KiB, plays to its last note.
TEST(FxDriver, PlaysAMusicBlockOfTensOfKilobytes) {
  media::CmfSong s = song_at_ticks({}, 100);
  // A note on every second tick, spread over channels 0 to 5 and lasting one tick, so each ends
  // before the next begins.
  for (uint32_t i = 0; i < 7000; ++i)
    s.notes.push_back({i * 2, 1, static_cast<uint8_t>(i % 6), static_cast<uint8_t>(40 + i % 40), 100});
  const std::vector<uint8_t> file = media::write_cmf(s);
  // These bounds guard the test itself: the file must be large enough to matter yet still have a
  // size that fits in 16 bits.
  ASSERT_GT(file.size(), 50000u);
  ASSERT_LE(file.size(), 0xFFFFu);
  FxBench b;
  b.write_song("SONG.CMF", file);
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  ASSERT_TRUE(b.driver().song_loaded());
  b.fx(0x01);
  b.fx(0x04);
  // The last note starts at tick 13998, so 14010 ticks take the song past its end.
  b.run_for(ticks_of(7000 * 2 + 10, 100));
  EXPECT_EQ(b.key_ons.size(), 7000u);
  EXPECT_FALSE(b.driver().playing());
}

TEST(FxDriver, KeepsEveryRegisterButTheResult) {
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 50}, 100)));
  const pc::FarPtr name = b.name("SONG.CMF");
  struct Call {
    uint16_t ax, bx, cx;
    bool result;
  };
  // The calls follow a real session: query, announce, load, start, fade, stop. Removal by 13h has
  // to be last, because the driver no longer answers after it.
  const Call calls[] = {{0x14, name.seg, name.off, true},
                        {0x15, 0, 0, true},
                        {0x10, 0, b.item_seg(0), false},
                        {0x10, 1, b.item_seg(1), false},
                        {0x00, name.seg, name.off, false},
                        {0x18, 1, 0, false},
                        {0x01, 0, 0, false},
                        {0x04, 0, 0, false},
                        {0x12, 0x5555, 0, true},
                        {0x03, 0, 0, false},
                        {0x19, 0, 0, false},
                        {0x05, 0, 0, false},
                        {0x13, 0, 0, false}};
  for (const Call& c : calls) {
    // SI, DI, BP, DS and ES each get a different value, so a swapped pair shows up as well as a
    // lost register.
    pc::Regs in{.ax = c.ax,
                .bx = c.bx,
                .cx = c.cx,
                .dx = 0,
                .si = 0x1234,
                .di = 0x5678,
                .bp = 0x9ABC,
                .ds = 0x2222,
                .es = 0x3333};
    pc::Regs out = b.machine().int86(0x64, in);
    // Just the calls marked as returning a result may change BX; for the others BX is compared
    // like the rest.
    if (c.result) out.bx = in.bx;
    EXPECT_EQ(sound_testing::regs_text(out), sound_testing::regs_text(in)) << "function " << std::hex << c.ax;
  }
  const std::vector<uint32_t> traced(b.machine().trace().seq(pc::trace_key::kFxCalls));
  ASSERT_EQ(traced.size(), std::size(calls));
  for (size_t i = 0; i < traced.size(); ++i) EXPECT_EQ(traced[i], calls[i].ax);
}

// The song keeps its own clock whatever the timer rate: every note starts at the exact virtual
// time its ticks give.
TEST(FxDriver, NotesStartAtTheirExactTimesAtAnyTimerRate) {
  const std::vector<uint32_t> ticks = {0, 7, 37, 81, 130, 200, 263, 301, 350, 351, 999};
  const uint16_t tps = 96;
  std::vector<std::vector<uint64_t>> offsets_by_rate;
  // The reload value sets the interrupt rate: DCDCh gives about 21 per second, 0 counts as 65536
  // and gives 18.2, and 0800h gives about 583.
  for (uint16_t reload : {uint16_t{0xDCDC}, uint16_t{0}, uint16_t{0x0800}}) {
    FxBench b;
    b.write_song("SONG.CMF", media::write_cmf(song_at_ticks(ticks, tps)));
    ASSERT_EQ(b.load("SONG.CMF"), 2);
    b.set_timer(reload);
    b.run_for(12345);  // start somewhere between two interrupts
    b.fx(0x01);
    const uint64_t start = b.machine().clock().now();
    b.fx(0x04);
    b.run_for(ticks_of(1100, tps));
    ASSERT_EQ(b.key_ons.size(), ticks.size()) << "reload " << reload;
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < ticks.size(); ++i) {
      // The match is exact, with no allowance for the interrupt interval. The note at tick 37 must
      // start 37 * 1193182 / 96 = 459872 PIT ticks in, even when interrupts are 65536 ticks apart.
      EXPECT_EQ(b.key_ons[i].tick - start, ticks_of(ticks[i], tps)) << "note " << i << ", reload " << reload;
      offsets.push_back(b.key_ons[i].tick - start);
    }
    offsets_by_rate.push_back(offsets);
    EXPECT_FALSE(b.driver().playing());
  }
  EXPECT_EQ(offsets_by_rate[0], offsets_by_rate[1]);
  EXPECT_EQ(offsets_by_rate[0], offsets_by_rate[2]);
}

TEST(FxDriver, IsClockedByTheTimerInterrupt) {
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 100, 200, 300, 400}, 100)));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  b.fx(0x01);
  b.fx(0x04);
  b.run_for(ticks_of(150, 100));
  // At song tick 150 the notes at 0 and 100 have sounded.
  ASSERT_EQ(b.key_ons.size(), 2u);
  // Nobody calls the driver's timer handler any more: at most what was due before the next
  // interrupt still plays.
  b.machine().set_vector(0x08, b.machine().vector(0xF0));
  // This runs to tick 550, past the last note at 400. A driver that kept time without the
  // interrupt would reach five key-ons.
  b.run_for(ticks_of(400, 100));
  EXPECT_LE(b.key_ons.size(), 3u);
}

// The four notes share tick 0 and must already sound when 04h returns, as no time is run before
// the check. MIDI notes 69, 57 and 81 are the As at 440, 220 and 880 Hz.
TEST(FxDriver, PitchAndVoiceOfNotes) {
  media::CmfSong s = song_at_ticks({}, 100);
  s.notes = {{0, 10, 0, 69, 100}, {0, 10, 3, 57, 100}, {0, 10, 8, 81, 100}, {0, 10, 9, 60, 100}};
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(s));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  b.fx(0x01);
  b.fx(0x04);
  // Channel 9 has no melodic voice outside rhythm mode.
  ASSERT_EQ(b.key_ons.size(), 3u);
  for (const auto& k : b.key_ons) {
    // The OPL2 pitch formula: F-number 580 in block 4 gives 580 * 49716 / 65536 = 440 Hz. The 0.2
    // % tolerance is needed because neighbouring F-numbers there lie 0.17 % apart; a semitone is
    // nearly 6 %.
    const double hz = k.fnum * 49716.0 / (1 << (20 - k.block));
    const double want = k.voice == 0 ? 440.0 : k.voice == 3 ? 220.0 : 880.0;
    EXPECT_NEAR(hz, want, want * 0.002) << "voice " << int{k.voice};
  }
}

TEST(FxDriver, LoopsWhenAskedAndEndsOtherwise) {
  for (uint16_t loop : {uint16_t{0}, uint16_t{1}}) {
    FxBench b;
    // The song is 60 ticks long. Looped for 185 ticks it gives notes at 0, 30, 60 and so on up to
    // 180, which makes seven. The even spacing means that a new round adds no gap.
    b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 30}, 100, 60)));
    ASSERT_EQ(b.load("SONG.CMF"), 2);
    b.fx(0x18, loop);
    b.fx(0x01);
    const uint64_t start = b.machine().clock().now();
    b.fx(0x04);
    b.run_for(ticks_of(185, 100));
    if (loop) {
      ASSERT_EQ(b.key_ons.size(), 7u);
      for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(b.key_ons[i].tick - start, ticks_of(static_cast<uint32_t>(30 * i), 100)) << i;
      EXPECT_EQ(b.fx(0x12).bx, 1);
    } else {
      EXPECT_EQ(b.key_ons.size(), 2u);
      EXPECT_EQ(b.fx(0x12).bx, 0);
    }
  }
}

TEST(FxDriver, SilentKeepsTheSongGoingWithoutSound) {
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 100, 200, 300}, 100)));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  // The notes at 0 and 100 pass unheard because 01h has not been called yet.
  b.fx(0x04);  // never made audible
  b.run_for(ticks_of(150, 100));
  EXPECT_TRUE(b.key_ons.empty());
  b.fx(0x01);
  b.run_for(ticks_of(100, 100));
  ASSERT_EQ(b.key_ons.size(), 1u);  // the note at 200, in time
  b.fx(0x03);
  const pc::OplChip& opl = b.machine().device<pc::OplChip>();
  // These registers belong to the first voice: B0h holds the key-on bit, 43h the carrier's
  // attenuation, where 3Fh is the quietest, and 83h the release rate in its low four bits.
  // Together they cut the note short, where keying off alone would let it ring out.
  EXPECT_EQ(opl.reg(0xB0) & 0x20, 0);     // keyed off
  EXPECT_EQ(opl.reg(0x43) & 0x3F, 0x3F);  // carrier at its quietest
  EXPECT_EQ(opl.reg(0x83) & 0x0F, 0x0F);  // and its fastest release
  // The note at 300 falls in this stretch and must stay silent.
  b.run_for(ticks_of(200, 100));
  EXPECT_EQ(b.key_ons.size(), 1u);
}

TEST(FxDriver, FadeOutEndsPlaybackThatTheStatusReports) {
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 20, 40}, 100, 60)));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  b.set_timer(0xDCDC);
  // With looping on, the song does not end by itself, so the status can drop to 0 only because of
  // the fade.
  b.fx(0x18, 1);
  b.fx(0x01);
  b.fx(0x04);
  b.run_for(ticks_of(75, 100));
  EXPECT_EQ(b.fx(0x12).bx, 1);
  const uint8_t level_before = b.machine().device<pc::OplChip>().reg(0x43) & 0x3F;
  const uint64_t fade_start = b.machine().clock().now();
  b.fx(0x19);
  b.run_for(pc::FxDriver::kFadeTicks / 2);
  // The register holds attenuation, so a rising value means a quieter note.
  EXPECT_GT(b.machine().device<pc::OplChip>().reg(0x43) & 0x3F, level_before + 20);
  EXPECT_EQ(b.fx(0x12).bx, 1);
  // The program's loop: poll without limit until done; each call lets time move on.
  int polls = 0;
  while (b.fx(0x12).bx != 0) ASSERT_LT(++polls, 100000);
  const uint64_t took = b.machine().clock().now() - fade_start;
  EXPECT_GE(took, pc::FxDriver::kFadeTicks);
  // The end may be noticed as late as the next timer interrupt, hence one reload interval of
  // slack.
  EXPECT_LE(took, pc::FxDriver::kFadeTicks + 0xDCDC);
  EXPECT_GT(polls, 1);
  EXPECT_FALSE(b.driver().playing());
  const size_t notes = b.key_ons.size();
  // One more second, in which a looping song would have sounded again.
  b.run_for(pc::kPitHz);
  EXPECT_EQ(b.key_ons.size(), notes);
}

TEST(FxDriver, StatusOfAStoppedDriverIsZeroAtOnce) {
  FxBench b;
  EXPECT_EQ(b.fx(0x12).bx, 0);
  // A fade asked for while nothing plays must not count as playing, or a program polling 12h would
  // wait for a song that is not there.
  b.fx(0x19);
  EXPECT_EQ(b.fx(0x12).bx, 0);
}

TEST(FxDriver, ProgramChangesReadTheItemAreaAgain) {
  media::CmfSong s = song_at_ticks({0, 50}, 100, 100);
  // Selects instrument 1 on channel 0 at tick 0, so the change is carried out again each time the
  // song loops.
  s.programs = {{0, 0, 1}};
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(s));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  b.fx(0x18, 1);
  b.fx(0x01);
  b.fx(0x04);
  const pc::OplChip& opl = b.machine().device<pc::OplChip>();
  // 20h is the first voice's modulator characteristic and E3h its carrier waveform, bytes 0 and 9
  // of the instrument record.
  EXPECT_EQ(opl.reg(0x20), s.instruments[1].mod_characteristic);
  EXPECT_EQ(opl.reg(0xE3), s.instruments[1].car_wave);
  // Whatever the area holds when the song comes round again is what plays.
  pc::Memory& mem = b.machine().memory();
  mem.write8(pc::FarPtr{b.item_seg(1), 0}, 0x2C);
  mem.write8(pc::FarPtr{b.item_seg(1), 9}, 0x03);
  // The song is 100 ticks long, so tick 101 is just past the second program change.
  b.run_for(ticks_of(101, 100));
  EXPECT_EQ(opl.reg(0x20), 0x2C);
  EXPECT_EQ(opl.reg(0xE3), 0x03);
}

TEST(FxDriver, StopAllAndRemovalFreeThePspButNotTheEnvironmentByThemselves) {
  FxBench b;
  b.write_song("SONG.CMF", media::write_cmf(song_at_ticks({0, 50, 100}, 100)));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  b.fx(0x01);
  b.fx(0x04);
  b.fx(0x05);
  EXPECT_FALSE(b.driver().playing());
  EXPECT_FALSE(b.driver().audible());
  b.run_for(ticks_of(120, 100));
  // The note at 0 sounded before 05h; those at 50 and 100 must not.
  EXPECT_EQ(b.key_ons.size(), 1u);

  pc::Machine& m = b.machine();
  // The handler INT 64h is expected to have had before the driver, which removal must put back.
  const pc::FarPtr previous_64 = pc::FarPtr{pc::kBiosSeg, 0x0FF0};
  const size_t dos_before = m.trace().seq(pc::trace_key::kDosCalls).size();
  b.fx(0x13);
  EXPECT_FALSE(b.driver().resident());
  EXPECT_FALSE(b.driver().signature_at_vector());
  EXPECT_EQ(m.trace().seq(pc::trace_key::kDosCalls).back(), 0x49u);
  // Removal makes a single DOS call, the 49h that frees the PSP block. Freeing the environment as
  // well would need a second one.
  EXPECT_EQ(m.trace().seq(pc::trace_key::kDosCalls).size(), dos_before + 1);
  EXPECT_EQ(m.vector(0x64), previous_64);
  EXPECT_EQ(m.routine_name(m.vector(0x08)), "bios timer tick");
  for (const auto& mcb : m.device<pc::Dos>().memory_chain()) {
    if (mcb.seg + 1 == b.driver().psp()) {
      EXPECT_EQ(mcb.owner, 0);
    }
    // Plain DOS frees only the block asked for: the environment stays behind.
    if (mcb.seg + 1 == b.driver().environment()) {
      // The owner is still the PSP that has just been freed, which is how such a leftover block
      // can be recognised.
      EXPECT_EQ(mcb.owner, b.driver().psp());
    }
  }
  // Calls now reach whatever the vector held before: nothing answers or records them.
  const size_t traced = m.trace().seq(pc::trace_key::kFxCalls).size();
  // BX comes back as it went in, so a caller cannot take the old handler's silence for a status of
  // 0.
  EXPECT_EQ(b.fx(0x12, 0x7777).bx, 0x7777);
  EXPECT_EQ(m.trace().seq(pc::trace_key::kFxCalls).size(), traced);
}

TEST(FxDriver, RhythmModePlaysPercussionOnTheRhythmRegister) {
  media::CmfSong s = song_at_ticks({}, 100);
  s.rhythm_mode = true;
  // Channels 11 and 15 are the bass drum and hi-hat in rhythm mode. Channel 2 stays melodic, so
  // its note at 40 must not write BDh.
  s.notes = {{0, 10, 11, 48, 100}, {20, 10, 15, 60, 100}, {40, 10, 2, 64, 100}};
  FxBench b;
  std::vector<uint8_t> bd_writes;
  b.write_song("SONG.CMF", media::write_cmf(s));
  ASSERT_EQ(b.load("SONG.CMF"), 2);
  // Set after loading and before 01h, so the list begins with the writes made at the start.
  b.machine().device<pc::OplChip>().set_write_listener([&bd_writes](uint8_t index, uint8_t value) {
    if (index == 0xBD) bd_writes.push_back(value);
  });
  b.fx(0x01);
  b.fx(0x04);
  b.run_for(ticks_of(100, 100));
  // The first write is the chip's reset at the start.
  const std::vector<uint8_t> expected = {0x00, 0x20, 0x30, 0x20, 0x21, 0x20};
  EXPECT_EQ(bd_writes, expected);
}

}  // namespace
