// The FM core's own sample loop against Nuked OPL3's stock OPL3_GenerateStream: the same
// register writes at the same output frames into two chips, every sample compared. The streams:
// the demo's music as the program plays it, a rhythm-mode song through the FX driver, and
// seeded random register streams that reach what the music does not (waveforms, feedback,
// vibrato, tremolo, rhythm bits, the second bank, four-operator channels, OPL3 mode, write
// bursts that fill the write buffer, long pauses that let operators freeze).
#include "pc/opl_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <vector>

#include "host/headless/headless_run.h"
#include "media/demo_media.h"
#include "pc/mixer.h"
#include "pc/sound_bench.h"

namespace {

struct Write {
  uint64_t frame;  // output frame before which the write is made
  uint16_t reg;
  uint8_t value;
};

struct CoreDeleter {
  void operator()(OplCore* core) const { opl_core_destroy(core); }
};
using Core = std::unique_ptr<OplCore, CoreDeleter>;

struct Comparison {
  uint64_t frames = 0;
  uint64_t frozen_slot_chunks = 0;  // sum over chunks of the slots frozen at the chunk's end
  uint64_t chunks = 0;
};

// Renders `writes` (in frame order) and then up to `end_frame` through both loops in chunks of
// 1..max_chunk frames, expecting identical samples throughout.
Comparison compare(const std::vector<Write>& writes, uint64_t end_frame, uint32_t rate_hz, uint32_t seed,
                   uint32_t max_chunk = 2000) {
  Core stock(opl_core_create(rate_hz));
  Core ours(opl_core_create(rate_hz));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> chunk(1, max_chunk);
  std::vector<int16_t> a, b;
  Comparison c;
  uint64_t frame = 0;
  size_t next = 0;
  while (frame < end_frame || next < writes.size()) {
    while (next < writes.size() && writes[next].frame <= frame) {
      opl_core_write(stock.get(), writes[next].reg, writes[next].value);
      opl_core_write(ours.get(), writes[next].reg, writes[next].value);
      ++next;
    }
    const uint64_t limit = next < writes.size() ? writes[next].frame : end_frame;
    if (limit <= frame) continue;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(chunk(rng), limit - frame));
    a.resize(2 * size_t{n});
    b.resize(2 * size_t{n});
    opl_core_render_stock(stock.get(), a.data(), n);
    opl_core_render(ours.get(), b.data(), n);
    for (uint32_t i = 0; i < 2 * n; ++i)
      if (a[i] != b[i]) {
        ADD_FAILURE() << "frame " << frame + i / 2 << (i % 2 ? " right" : " left") << ": stock " << a[i]
                      << ", ours " << b[i] << " (" << next << " writes made)";
        return c;
      }
    frame += n;
    c.frozen_slot_chunks += static_cast<uint64_t>(std::popcount(opl_core_frozen_slots(ours.get())));
    ++c.chunks;
  }
  c.frames = frame;
  return c;
}

// The writes the program makes to the FM chip while it plays the demo set, at 44.1 kHz frames.
std::vector<Write> demo_music_writes() {
  testing_support::TempDir dir;
  media::write_demo_media(dir.path());
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path();
  std::vector<Write> writes;
  o.attach = [&writes](pc::Machine& m) {
    m.device<pc::OplChip>().set_write_listener([&writes, &m](uint8_t index, uint8_t value) {
      writes.push_back({pc::Mixer::frames_before(m.clock().now(), 44100), index, value});
    });
  };
  const host::HeadlessResult r = host::run_headless(o);
  EXPECT_EQ(r.exit_code, 0);
  return writes;
}

TEST(OplCore, TheDemoMusicIsSampleForSampleNukedsOwn) {
  const std::vector<Write> writes = demo_music_writes();
  ASSERT_GT(writes.size(), 1000u);
  const Comparison c = compare(writes, writes.back().frame + 44100, 44100, 1);
  EXPECT_GT(c.frames, 60u * 44100);
  // The second bank (18 operators) is never written: frozen nearly all of the time.
  EXPECT_GT(static_cast<double>(c.frozen_slot_chunks) / static_cast<double>(c.chunks), 17.0);
}

TEST(OplCore, ARhythmSongThroughTheDriverIsSampleForSampleNukedsOwn) {
  media::CmfSong s;
  s.ticks_per_second = 96;
  s.rhythm_mode = true;
  s.instruments = {sound_testing::instrument(1), sound_testing::instrument(2), sound_testing::instrument(3)};
  s.programs = {{0, 0, 0}, {0, 11, 1}, {0, 15, 2}};
  for (uint32_t t = 0; t < 96 * 6; t += 12) {
    s.notes.push_back(
        {t, 6, static_cast<uint8_t>(11 + (t / 12) % 5), static_cast<uint8_t>(40 + t % 30), 100});
    if (t % 48 == 0) s.notes.push_back({t, 30, 0, static_cast<uint8_t>(50 + t % 20), 90});
  }
  sound_testing::FxBench b;
  std::vector<Write> writes;
  pc::Machine& m = b.machine();
  m.device<pc::OplChip>().set_write_listener([&writes, &m](uint8_t index, uint8_t value) {
    writes.push_back({pc::Mixer::frames_before(m.clock().now(), 44100), index, value});
  });
  b.write_song("SONG.CMF", media::write_cmf(s));
  ASSERT_GT(b.load("SONG.CMF"), 0);
  b.fx(0x01);
  b.fx(0x04);
  b.run_for(8 * pc::kPitHz);
  bool rhythm_on = false;
  for (const Write& w : writes) rhythm_on |= w.reg == 0xBD && (w.value & 0x20) && (w.value & 0x1F);
  ASSERT_TRUE(rhythm_on);
  compare(writes, writes.back().frame + 44100, 44100, 2);
}

// More writes than Nuked's write buffer holds (1024): the oldest are made at once.
constexpr int kWriteBufferBurst = 1100;

// Random register streams: instruments, notes, pauses and bursts on both banks; rarely the
// four-operator and OPL3 mode registers.
std::vector<Write> random_writes(uint32_t seed, uint64_t frames, bool opl3) {
  std::mt19937 rng(seed);
  auto below = [&rng](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  auto byte = [&below] { return static_cast<uint8_t>(below(256)); };
  std::vector<Write> w;
  uint64_t frame = 0;
  const uint8_t slot_offsets[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 6, 0x1E};
  while (frame < frames) {
    // Four in ten writes come before the same frame as the one before (bursts that fill the
    // write buffer); some pauses are long enough for the silent operators to freeze.
    const uint32_t pause = below(10);
    if (pause >= 8) frame += below(30000);
    else if (pause >= 4) frame += below(200);
    if (frame >= frames) break;
    const uint16_t bank = (opl3 || below(8) == 0) ? static_cast<uint16_t>(below(2) << 8) : 0;
    const auto channel = static_cast<uint8_t>(below(9));
    const uint8_t slot = slot_offsets[below(sizeof slot_offsets)];
    switch (below(12)) {
      case 0:
      case 1:  // a note on; one in three so low that some operators' phases stand still
        if (below(3) == 0) {
          w.push_back(
              {frame, static_cast<uint16_t>(bank | (0xA0 + channel)), static_cast<uint8_t>(below(8))});
          w.push_back({frame, static_cast<uint16_t>(bank | (0xB0 + channel)), 0x20});
        } else {
          w.push_back({frame, static_cast<uint16_t>(bank | (0xA0 + channel)), byte()});
          w.push_back({frame, static_cast<uint16_t>(bank | (0xB0 + channel)),
                       static_cast<uint8_t>(0x20 | below(32))});
        }
        break;
      case 2:  // a note off, now and then with the frequency set to zero as well
        if (below(3) == 0) w.push_back({frame, static_cast<uint16_t>(bank | (0xA0 + channel)), 0});
        w.push_back({frame, static_cast<uint16_t>(bank | (0xB0 + channel)),
                     static_cast<uint8_t>(below(3) == 0 ? 0 : below(32))});
        break;
      case 3:
      case 4:
      case 5: {  // an operator register: characteristic, level, attack/decay, sustain/release, waveform
        const uint8_t groups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
        w.push_back({frame, static_cast<uint16_t>(bank | (groups[below(5)] + slot)), byte()});
        break;
      }
      case 6:  // feedback and connection (and the OPL3 output bits)
        w.push_back({frame, static_cast<uint16_t>(bank | (0xC0 + channel)), byte()});
        break;
      case 7:  // rhythm mode, drums, tremolo and vibrato depth
        w.push_back({frame, 0xBD, static_cast<uint8_t>(below(2) ? (0x20 | byte()) : byte())});
        break;
      case 8: {  // test register, composite/keyboard split, a write to nothing
        const uint16_t regs[] = {0x01, 0x08, 0x02, 0x04, 0xA9, 0xD0, 0x1BD};
        w.push_back({frame, regs[below(7)], byte()});
        break;
      }
      case 9:  // four-operator channels and OPL3 mode, rarely; or a burst that overfills the write buffer
        if (below(3) == 0) {
          w.push_back({frame, 0x104, static_cast<uint8_t>(below(64))});
          w.push_back({frame, 0x105, static_cast<uint8_t>(opl3 ? below(2) : 0)});
        } else if (below(20) == 0) {
          for (int i = 0; i < kWriteBufferBurst; ++i)
            w.push_back({frame, static_cast<uint16_t>(bank | (0xE0 + slot_offsets[below(18)])), byte()});
        }
        break;
      default:  // a quiet operator: key off with a short release, left to fade
        w.push_back(
            {frame, static_cast<uint16_t>(bank | (0x80 + slot)), static_cast<uint8_t>(0x0F | byte())});
        w.push_back({frame, static_cast<uint16_t>(bank | (0xB0 + channel)), static_cast<uint8_t>(below(32))});
        break;
    }
  }
  return w;
}

TEST(OplCore, RandomRegisterStreamsAreSampleForSampleNukedsOwn) {
  struct Case {
    uint32_t seed;
    uint32_t rate_hz;
    bool opl3;
    uint32_t max_chunk;
  };
  const Case cases[] = {{11, 44100, false, 2000}, {12, 48000, false, 1024}, {13, 49716, false, 5000},
                        {14, 44100, true, 2000},  {15, 22050, true, 300},   {16, 44100, false, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << k.seed << ", " << k.rate_hz << " Hz, opl3 " << k.opl3);
    const uint64_t frames = 20ull * k.rate_hz;
    const Comparison c =
        compare(random_writes(k.seed, frames, k.opl3), frames, k.rate_hz, k.seed, k.max_chunk);
    EXPECT_EQ(c.frames, frames);
    EXPECT_GT(c.frozen_slot_chunks, 0u);  // the skipping was exercised
  }
}

// Streams about operators at rest, where the loop freezes them: notes played, then stopped
// with the frequency set to zero (the phase parked anywhere), very low notes whose phase
// stands still, waveform, feedback and connection changes on parked operators, fast envelopes,
// rhythm mode on and off, with pauses long enough to freeze between the writes.
std::vector<Write> parked_writes(uint32_t seed, uint64_t frames) {
  std::mt19937 rng(seed);
  auto below = [&rng](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  auto byte = [&below] { return static_cast<uint8_t>(below(256)); };
  std::vector<Write> w;
  auto put = [&w](uint64_t frame, uint16_t reg, uint8_t value) { w.push_back({frame, reg, value}); };
  uint64_t frame = 0;
  while (frame < frames) {
    frame += below(4000);
    const uint16_t bank = below(6) == 0 ? 0x100 : 0;
    const auto channel = static_cast<uint8_t>(below(9));
    const auto op = static_cast<uint8_t>((channel / 3) * 8 + channel % 3 + (below(2) ? 3 : 0));
    switch (below(8)) {
      case 0:  // a note, stopped and parked a little later
        put(frame, bank | (0xA0 + channel), byte());
        put(frame, bank | (0xB0 + channel), static_cast<uint8_t>(0x20 | below(32)));
        put(frame + below(3000), bank | (0xB0 + channel), 0);
        put(frame + below(3000), bank | (0xA0 + channel), 0);
        break;
      case 1:  // a note so low that some of its operators' phases stand still
        put(frame, bank | (0xA0 + channel), static_cast<uint8_t>(below(4)));
        put(frame, bank | (0xB0 + channel), static_cast<uint8_t>(0x20 | below(2) << 2));
        if (below(2)) put(frame + below(3000), bank | (0xB0 + channel), 0);
        break;
      case 2:
        put(frame, bank | (0xE0 + op), static_cast<uint8_t>(below(8)));
        break;
      case 3:
        put(frame, bank | (0xC0 + channel), static_cast<uint8_t>(below(16)));
        break;
      case 4:
        put(frame, bank | (0x20 + op), byte());
        break;
      case 5:  // fast envelopes
        put(frame, bank | (0x60 + op), below(2) ? 0xFF : byte());
        put(frame, bank | (0x80 + op), below(2) ? 0x0F : byte());
        put(frame, bank | (0x40 + op), static_cast<uint8_t>(below(2) ? 0 : byte()));
        break;
      case 6:
        put(frame, 0xBD, static_cast<uint8_t>(below(2) ? (0x20 | byte()) : (byte() & 0xC0)));
        break;
      default:
        put(frame, 0x105, static_cast<uint8_t>(below(4) == 0));
        break;
    }
  }
  std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.frame < b.frame; });
  while (!w.empty() && w.back().frame >= frames) w.pop_back();
  return w;
}

TEST(OplCore, OperatorsAtRestAreSampleForSampleNukedsOwn) {
  for (uint32_t seed = 21; seed < 27; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const uint64_t frames = 20ull * 44100;
    const Comparison c = compare(parked_writes(seed, frames), frames, 44100, seed, 1500);
    EXPECT_EQ(c.frames, frames);
    EXPECT_GT(c.frozen_slot_chunks, 0u);
  }
}

// A four-operator pair whose second channel adds nothing to the mix, beside one unused channel
// whose operators freeze; that channel's phase is then set moving (nothing is frozen from then
// on), and later the pair is split and its connections written: its second channel's own operators are heard from the write
// on, although the frozen set no longer changes.
TEST(OplCore, AChannelLeavingAFourOperatorPairIsMixedFromTheWriteOn) {
  std::vector<Write> w = {{0, 0x105, 1}, {0, 0x104, 0x01}};
  for (int bank : {0, 0x100}) {
    for (int op : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21}) {
      w.push_back({0, static_cast<uint16_t>(bank | (0x20 + op)), 0x21});  // sustained, multiple 1
      w.push_back({0, static_cast<uint16_t>(bank | (0x40 + op)), 0x18});  // quiet enough not to clip
      w.push_back({0, static_cast<uint16_t>(bank | (0x60 + op)), 0xF4});
      w.push_back({0, static_cast<uint16_t>(bank | (0x80 + op)), 0x04});
    }
    for (int channel = 0; channel < (bank ? 9 : 8); ++channel) {
      w.push_back({0, static_cast<uint16_t>(bank | (0xC0 + channel)), 0x31});  // both sides, additive
      w.push_back(
          {0, static_cast<uint16_t>(bank | (0xA0 + channel)), static_cast<uint8_t>(0x40 + 16 * channel)});
      w.push_back({0, static_cast<uint16_t>(bank | (0xB0 + channel)), 0x31});
    }
  }
  w.push_back({2000, 0xA8, 0xFF});
  w.push_back({2000, 0xB8, 0x10});
  w.push_back({4000, 0x104, 0x00});
  w.push_back({4000, 0xC0, 0x31});  // the connection written again sets the outputs up afresh
  w.push_back({4000, 0xC3, 0x31});
  const Comparison c = compare(w, 6000, 44100, 31, 700);
  EXPECT_EQ(c.frames, 6000u);
  EXPECT_GT(c.frozen_slot_chunks, 0u);
}
}  // namespace
