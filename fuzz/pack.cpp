// The resource pack as the program reads it: the input is zolkdata.PC. pack_open loads its
// directory in the EMS form and, on a machine without EMS, in the conventional form; then
// four of the paths the title sequence opens, or of a few it never opens, are resolved (which
// four depends on the input's size), and each member
// found is read whole through the file layer into a buffer of its stated length (at most
// 64 KiB), as the loaders would.
//
// Guards: a heap block allocated before the pack is opened, the interrupt vector table, and
// the read buffer past the member's length.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "data/ems.h"
#include "data/files.h"
#include "data/loader.h"
#include "data/pack.h"
#include "fuzz/fuzz_host.h"
#include "rt/dos_calls.h"

namespace {

constexpr const char* kPaths[] = {
    "introgra/v2intro1.ani",
    "introgra/v2intro2.ani",
    "introgra/v2intro3.ani",
    "introgra/v2intro5.ani",
    "introgra/v2intro6.ani",
    "introgra/v2intro7.ani",
    "introgra/introptr.gra",
    "introgra/introlbs.gra",
    "introgra/introadg.gra",
    "introgra/introtxt.gra",
    "introgra/introcrd.gra",
    "introgra/intropic.pic",
    "songs/v2intro.cmf",
    "samples/intro.voc",
    "ZOLKVAR.DAT",
    "INTROGRA\\V2INTRO1.ANI",
    "readme",
    "a.b/c.d/e.f",
    "introgra/introgra/v2intro1.ani",
    "a_name_much_longer_than_eight/and_more_than_fifty_eight_characters_in_all.ani",
};

constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];
constexpr size_t kPathsPerInput = 4;

void read_member(zolk::Program& p, pc::FarPtr path) {
  const int16_t handle = zolk::res_open(p, path, 0);
  if (handle == -1) return;
  const auto uh = static_cast<uint16_t>(handle);
  const int32_t length = zolk::res_length(p, uh);
  const uint32_t size = length < 0 ? 0 : (length > 0xFFF0 ? 0xFFF0u : static_cast<uint32_t>(length));
  const pc::FarPtr buf = zolk::para_alloc(p, 0x10000);
  if (!buf.is_null()) {
    fuzz::Guards guards;
    guards.add(p.mem(), buf.linear() + size, 0x10000 - size, "the read buffer past the member's length");
    zolk::read_large(p, uh, buf, static_cast<int32_t>(size));
    guards.check(p.mem());
    zolk::para_free(p, buf);
  }
  zolk::res_close(p, uh);
}

fuzz::Host& host(const std::filesystem::path& dir, bool ems) {
  pc::MachineConfig config;
  config.game_dir = dir;
  config.ems = ems;
  config.ems_pages = 8;
  config.mouse = false;
  config.sound_blaster = false;
  config.fx_driver = false;
  config.synthesize_audio = false;
  return *new fuzz::Host(config);  // lives as long as the fuzzing process
}

void run(fuzz::Host& h, size_t first_path) {
  zolk::Program p(h.machine, h.image);
  zolk::ems_detect(p);
  fuzz::Guards guards;
  const pc::FarPtr before = zolk::para_alloc(p, 4096);
  guards.add(p.mem(), before.linear(), 4096, "a heap block allocated before the pack was opened");
  guards.keep(p.mem(), 0, 0x400, "the interrupt vector table");
  zolk::pack_open(p, "zolkdata");
  for (size_t i = 0; i < kPathsPerInput; ++i)
    read_member(p, p.far_string(kPaths[(first_path + i) % kPathCount]));
  guards.check(p.mem());
  // What the program's end would release: the EMS pages and the pack's handle.
  if (p.pack.pack_lookup == zolk::lookup_ems) zolk::pack_release_ems(p);
  if (p.pack.pack_handle != 0) rt::dos_close(p.bus, p.pack.pack_handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = fuzz::scratch_dir("pack");
  static fuzz::Host& with_ems = host(dir, true);
  static fuzz::Host& without_ems = host(dir, false);
  fuzz::write_file(dir / "zolkdata.PC", data, size);
  // Each lookup goes through DOS (and the host's directories for a loose file), so an input
  // tries a few of the paths, chosen by its size; the first is always one the pack should hold.
  run(with_ems, size);
  run(without_ems, size);
  return 0;
}
