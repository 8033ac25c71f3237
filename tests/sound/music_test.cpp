// Handing the song to the FX driver, starting, toggling, stopping and unloading it: the
// INT 64h calls and their registers, item areas, failures, and the memory the driver leaves.
#include <gtest/gtest.h>

#include "data/ems.h"
#include "data/pack.h"
#include "media/pack_builder.h"
#include "pc/opl_chip.h"
#include "pc/pit.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "sound_program_fixture.h"

namespace {

using sound_testing::SoundProgram;
using sound_testing::StandInDriver;

std::vector<uint32_t> calls(std::initializer_list<uint32_t> c) { return c; }

// The song lies only inside the resource pack: DOS cannot find it, so every byte the driver
// reads comes through the redirector.
TEST(MusicLoad, HandsTheSongFromThePackToTheDriver) {
  SoundProgram s;
  const media::CmfSong song = sound_testing::small_song();
  const std::vector<uint8_t> cmf = media::write_cmf(song);
  media::PackSource src;
  src.files.push_back({"songs/v2intro.cmf", cmf});
  s.dir().write("zolkdata.PC", media::build_pack(src));
  zolk::ems_detect(s.p());
  ASSERT_EQ(zolk::pack_open(s.p(), "zolkdata"), 1);
  ASSERT_EQ(s.p().fx.fx_present, 1);

  const size_t dos_before = s.machine().trace().seq(pc::trace_key::kDosCalls).size();
  const pc::FarPtr block = zolk::music_load(s.p(), s.song_name());
  ASSERT_FALSE(block.is_null());
  EXPECT_EQ(s.p().fx.fx_present, 1);
  EXPECT_EQ(s.machine().vector(0x21), s.dos_vector());
  EXPECT_EQ(s.fx_calls(), calls({0x14, 0x15, 0x10, 0x10, 0x10, 0x00}));
  pc::FxDriver& driver = s.machine().device<pc::FxDriver>();
  EXPECT_TRUE(driver.song_loaded());
  for (uint16_t i = 0; i < 3; ++i) {
    const auto rec = song.instruments[i].record();
    const auto seg = static_cast<uint16_t>(block.seg + 1 + 2 * i);
    for (uint16_t k = 0; k < 16; ++k) EXPECT_EQ(s.p().mem().read8(pc::FarPtr{seg, k}), rec[k]);
  }
  // The driver's opens of the song never reached DOS itself.
  const auto& dos_calls = s.machine().trace().seq(pc::trace_key::kDosCalls);
  for (size_t i = dos_before; i < dos_calls.size(); ++i) EXPECT_NE(dos_calls[i], 0x3Du);

  s.p().music.music_on = 1;
  zolk::music_start(s.p());
  EXPECT_EQ(s.fx_calls(), calls({0x14, 0x15, 0x10, 0x10, 0x10, 0x00, 0x18, 0x01, 0x04}));
  EXPECT_TRUE(driver.playing());
  EXPECT_TRUE(driver.looping());
  const pc::OplChip& opl = s.machine().device<pc::OplChip>();
  EXPECT_EQ(opl.reg(0x20), 0x32);  // instrument 1 from its item area
  EXPECT_NE(opl.reg(0xB0) & 0x20, 0);
}

// Each item gets S div 16 + 1 paragraphs, the first right after the block's own segment.
TEST(MusicLoad, GivesOutItemAreasByTheAnnouncedSize) {
  const struct Case {
    uint16_t items, bytes, paras;
  } cases[] = {{3, 15, 1}, {3, 16, 2}, {3, 17, 2}, {1, 0, 1}, {5, 100, 7}, {2, 0x7FE0, 0x7FF}};
  for (const Case& c : cases) {
    SoundProgram s({}, StandInDriver{c.items, c.bytes, {}});
    s.dir().write("songs/v2intro.cmf", {1, 2, 3});
    const pc::FarPtr block = zolk::music_load(s.p(), s.song_name());
    ASSERT_FALSE(block.is_null()) << c.bytes;
    const auto& got = s.stand_in().calls;
    ASSERT_EQ(got.size(), 2u + c.items + 1u);
    for (uint16_t i = 0; i < c.items; ++i) {
      const pc::Regs& r = got[2 + i];
      EXPECT_EQ(r.ax, 0x10);
      EXPECT_EQ(r.bx, i);
      EXPECT_EQ(r.cx, block.seg + 1 + i * c.paras) << "S = " << c.bytes << ", item " << i;
      EXPECT_EQ(r.dx, 0);
    }
    // The areas lie inside the block: (S + 16) * N + 16 bytes from seg:0004.
    const uint32_t areas_end = (uint32_t{block.seg} + 1 + uint32_t{c.items} * c.paras) * 16;
    EXPECT_LE(areas_end, block.linear() + (uint32_t{c.bytes} + 16) * c.items + 16);
    const pc::Regs& load = got.back();
    EXPECT_EQ(load.ax, 0x00);
    EXPECT_EQ((pc::FarPtr{load.bx, load.cx}), s.song_name());
    EXPECT_EQ(got[0].bx, s.song_name().seg);
    EXPECT_EQ(got[0].cx, s.song_name().off);
    EXPECT_EQ(s.p().fx.fx_present, 1);
  }
}

struct Failure {
  const char* what;
  StandInDriver driver;
  bool song_on_disk;
  bool exhaust_heap;
  std::vector<uint32_t> calls;
};

// A failed hand-over: no music, no further driver call for the rest of the run.
TEST(MusicLoad, FailuresSilenceTheMusicForTheRestOfTheRun) {
  const Failure cases[] = {
      {"song missing", {3, 16, {}}, false, false, {}},
      {"driver refuses", {0, 16, {}}, true, false, {0x14}},
      {"no memory for the items", {3, 16, {}}, true, true, {0x14, 0x15}},
      {"item block beyond 16 bits", {4, 0x4000, {}}, true, false, {0x14, 0x15}},
  };
  for (const Failure& c : cases) {
    SoundProgram s({}, c.driver);
    if (c.song_on_disk) s.dir().write("songs/v2intro.cmf", std::vector<uint8_t>(100, 7));
    s.install_config({{"MUSIK", 1}});
    if (c.exhaust_heap)
      while (!s.p().rt.farmalloc(200).is_null()) {
      }
    const uint32_t heap_free = s.p().rt.farcoreleft();
    EXPECT_TRUE(zolk::music_load(s.p(), s.song_name()).is_null()) << c.what;
    EXPECT_EQ(s.p().fx.fx_present, 0) << c.what;
    EXPECT_EQ(s.machine().vector(0x21), s.dos_vector()) << c.what;
    EXPECT_EQ(s.fx_calls(), c.calls) << c.what;
    EXPECT_EQ(s.p().rt.farcoreleft(), heap_free) << c.what << ": the song's buffer is given back";
    // The rest of the run: start, toggle, stop, the end of the main routine.
    s.p().music.music_on = 1;
    zolk::music_start(s.p());
    zolk::music_toggle(s.p());
    zolk::music_stop(s.p());
    if (s.p().fx.fx_present) zolk::fx_unload(s.p());
    EXPECT_EQ(s.fx_calls(), c.calls) << c.what;
    EXPECT_EQ(s.config_value("MUSIK"), 1) << c.what;
    EXPECT_EQ(s.machine().trace().seq(pc::trace_key::kTimerWrites), calls({0})) << c.what;
  }
}

TEST(Music, StartFollowsTheSwitchAndToggleStoresIt) {
  SoundProgram s({}, StandInDriver{});
  s.install_config({{"SB_IO", 0x220}, {"MUSIK", 0}});
  s.p().music.music_on = s.config_value("MUSIK");
  zolk::music_start(s.p());
  EXPECT_EQ(s.fx_calls(), calls({0x18, 0x04}));
  EXPECT_EQ(s.stand_in().calls[0].bx, 1);
  zolk::music_toggle(s.p());
  EXPECT_EQ(s.p().music.music_on, 1);
  EXPECT_EQ(s.config_value("MUSIK"), 1);
  zolk::music_toggle(s.p());
  EXPECT_EQ(s.p().music.music_on, 0);
  EXPECT_EQ(s.config_value("MUSIK"), 0);
  EXPECT_EQ(s.fx_calls(), calls({0x18, 0x04, 0x01, 0x03}));

  SoundProgram on({}, StandInDriver{});
  on.p().music.music_on = 7;
  zolk::music_start(on.p());
  EXPECT_EQ(on.fx_calls(), calls({0x18, 0x01, 0x04}));
}

TEST(Music, WithoutTheDriverOnlyTheTimerIsTouched) {
  pc::MachineConfig c;
  c.fx_driver = false;
  SoundProgram s(c);
  EXPECT_EQ(s.p().fx.fx_present, 0);
  s.install_config({{"MUSIK", 1}});
  s.p().music.music_on = 1;
  EXPECT_TRUE(zolk::music_load(s.p(), s.song_name()).is_null());
  zolk::music_start(s.p());
  zolk::music_toggle(s.p());
  EXPECT_EQ(s.p().music.music_on, 1);
  EXPECT_EQ(s.config_value("MUSIK"), 1);
  s.p().out8(0x40, 0xDC);
  s.p().out8(0x40, 0xDC);
  zolk::music_stop(s.p());
  EXPECT_TRUE(s.fx_calls().empty());
  EXPECT_EQ(s.machine().trace().seq(pc::trace_key::kTimerWrites), calls({0xDCDC, 0}));
  EXPECT_EQ(s.machine().pit().reload(), 0);
}

TEST(Music, StopSilencesWithoutChangingTheSwitch) {
  SoundProgram s({}, StandInDriver{});
  s.p().music.music_on = 1;
  zolk::music_stop(s.p());
  EXPECT_EQ(s.fx_calls(), calls({0x03}));
  EXPECT_EQ(s.p().music.music_on, 1);
  EXPECT_EQ(s.machine().trace().seq(pc::trace_key::kTimerWrites), calls({0}));
}

// The driver frees its PSP; the free hook makes its environment go too.
TEST(FxUnload, TheDriverLeavesNoMemoryBehind) {
  SoundProgram s;
  pc::FxDriver& driver = s.machine().device<pc::FxDriver>();
  const uint16_t psp = driver.psp(), env = driver.environment();
  zolk::fx_unload(s.p());
  EXPECT_EQ(s.fx_calls(), calls({0x05, 0x13}));
  EXPECT_FALSE(driver.resident());
  EXPECT_EQ(s.machine().vector(0x21), s.dos_vector());
  int freed = 0;
  for (const auto& mcb : s.machine().device<pc::Dos>().memory_chain()) {
    // Free blocks merge as the chain is walked: look for the blocks' places inside free ones.
    const uint32_t first = mcb.seg + 1u, end = first + mcb.size_paras;
    for (uint16_t seg : {psp, env})
      if (seg >= first && seg < end) {
        EXPECT_EQ(mcb.owner, 0) << std::hex << seg;
        ++freed;
      }
  }
  EXPECT_EQ(freed, 2);
  zolk::fx_detect(s.p());
  EXPECT_EQ(s.p().fx.fx_present, 0);
}

TEST(FxUnload, FreeHookFreesTheEnvironmentFirstAndPassesTheRestOn) {
  SoundProgram s({}, StandInDriver{});
  // A block whose word at 2Ch names another block, freed through the hook while it is in place.
  pc::Machine& m = s.machine();
  std::vector<pc::Regs> seen;
  const pc::FarPtr chain{0xC900, 0};
  const pc::FarPtr dos = s.dos_vector();
  m.define_routine(
      chain,
      [&seen, &m, dos](pc::Regs& r) {
        if (r.ah() == 0x25 || r.ah() == 0x35) return m.call_far(dos, r);  // vectors: DOS itself
        seen.push_back(r);
        r.ax = static_cast<uint16_t>(0x4900 + seen.size());
        r.carry = seen.size() == 1;  // the first answer is ignored
      },
      "recording dos");
  m.set_vector(0x21, chain);
  // fx_unload hooks the current vector (the recorder) and calls 13h; the stand-in driver frees
  // a block from inside 13h.
  m.define_routine(
      sound_testing::SoundProgram::kStandInEntry,
      [&m](pc::Regs& r) {
        m.trace().record(pc::trace_key::kFxCalls, r.ax);
        if (r.ax == 0x13) {
          m.memory().write16(pc::FarPtr{0x7000, 0x2C}, 0x6000);
          pc::Regs f{.ax = 0x4900, .bx = 0x1111, .es = 0x7000};
          m.intr(0x21, f);
          EXPECT_EQ(f.ax, 0x4902);
          EXPECT_FALSE(f.carry);
          EXPECT_EQ(f.es, 0x7000);
          EXPECT_EQ(f.bx, 0x1111);
          pc::Regs other{.ax = 0x3000};
          m.intr(0x21, other);
        }
      },
      "stand-in fx driver");
  zolk::fx_unload(s.p());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].ah(), 0x49);
  EXPECT_EQ(seen[0].es, 0x6000);
  EXPECT_EQ(seen[1].ah(), 0x49);
  EXPECT_EQ(seen[1].es, 0x7000);
  EXPECT_EQ(seen[2].ax, 0x3000);
  EXPECT_EQ(m.vector(0x21), chain);
}

}  // namespace
