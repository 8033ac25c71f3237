// Creative Voice Files as the CT-VOICE driver walks them: the input is the .voc file, loaded
// at offset 0 of a block. The driver is configured and initialised as the main routine does,
// output starts at byte 26, and virtual time runs until the driver reports the end (at most
// two seconds of it); then output is stopped and the driver terminated, as at program end.
//
// Guards: the block's segment past the file (the driver only reads the blocks). After the stop
// neither the driver nor the status word may report output running.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_host.h"
#include "pc/ct_voice.h"
#include "sound/voice.h"

namespace {

constexpr uint64_t kPitHz = 1193182;

struct Setup {
  Setup() {
    zolk::voice_driver(host.program, 1, 0x220);
    zolk::voice_driver(host.program, 2, 7);
    zolk::voice_init(host.program);
    if (!host.machine.device<pc::CtVoiceDriver>().initialised())
      fuzz::fail("the CT-VOICE driver did not initialise");
  }
  fuzz::Host host{[] {
    pc::MachineConfig c;
    c.synthesize_audio = false;
    return c;
  }()};
  pc::FarPtr file = host.block(0x10000);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  zolk::Program& p = s.host.program;
  pc::Memory& m = s.host.mem();
  const uint32_t file_bytes = size < 0x10000 ? static_cast<uint32_t>(size) : 0x10000;
  m.copy_in(s.file.linear(), data, file_bytes);
  fuzz::Guards guards;
  guards.add(m, s.file.linear() + file_bytes, 0x10000 - file_bytes, "the file's segment past the file");

  zolk::voice_play(p, s.file);
  for (int slice = 0; slice < 40 && zolk::voice_status(p) != 0; ++slice) s.host.run_for(kPitHz / 20);
  zolk::voice_stop(p);
  if (s.host.machine.device<pc::CtVoiceDriver>().output_running() || zolk::voice_status(p) != 0)
    fuzz::fail("output still reported running after the stop");
  guards.check(m);
  return 0;
}
