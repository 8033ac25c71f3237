// Creative Music Files as the resident FX driver reads them: the input is songs/v2intro.cmf.
// A fresh program hands it over as the intro does (music_load through the DOS-call
// redirector, the faster timer, music_start), lets a second of virtual time play and stops
// the music. The driver stays resident from one input to the next, as it would for a program
// started again (removing it is not the reader's business, and a new machine per input would
// cost most of the time).
//
// Guards: a heap block allocated before the hand-over, the interrupt vectors other than those
// of the timer and the FX driver.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>

#include "data/loader.h"
#include "fuzz/fuzz_host.h"
#include "sound/fx.h"
#include "sound/music.h"

namespace {

constexpr uint64_t kPitHz = 1193182;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = fuzz::scratch_dir("cmf");
    std::filesystem::create_directories(d / "songs");
    return d;
  }();
  static fuzz::Host& h = *new fuzz::Host([] {
    pc::MachineConfig config;
    config.game_dir = dir;
    config.synthesize_audio = false;
    config.mouse = false;
    config.ems = false;
    return config;
  }());
  if (size > 0xFFFF) return 0;
  fuzz::write_file(dir / "songs" / "v2intro.cmf", data, size);

  zolk::Program p(h.machine, h.image);
  zolk::redirector_save(p);
  zolk::fx_detect(p);
  if (!p.fx.fx_present) fuzz::fail("the FX driver was not found");
  pc::Memory& m = h.mem();
  fuzz::Guards guards;
  const pc::FarPtr before = zolk::para_alloc(p, 4096);
  guards.add(m, before.linear(), 4096, "a heap block allocated before the hand-over");
  guards.keep(m, 0x00, 0x08 * 4, "interrupt vectors 00h..07h");
  guards.keep(m, 0x09 * 4, (0x64 - 0x09) * 4, "interrupt vectors 09h..63h");
  guards.keep(m, 0x65 * 4, (0x100 - 0x65) * 4, "interrupt vectors 65h..FFh");

  p.music.music_on = 1;
  zolk::music_load(p, p.far_string("songs/v2intro.cmf"));
  p.out8(0x40, 0xDC);
  p.out8(0x40, 0xDC);
  zolk::music_start(p);
  h.run_for(kPitHz);
  zolk::music_stop(p);
  guards.check(m);
  return 0;
}
