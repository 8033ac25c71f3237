// The divide trap where the native tests cannot reach it: a division by zero inside the
// program ends with the program's message and exit code 10. Built for node with the page (the
// web CMakeLists, with the program's own division check; run by page.test.mjs) and for Windows
// (src/CMakeLists.txt; run under wine by scripts/windows-test.sh).
#include <cstdio>
#include <fstream>
#include <string>

#include "app/program.h"
#include "host/boot.h"
#include "host/text_rows.h"
#include "media/zolkvar.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/machine.h"

namespace {

int divide_by(int a, int b) {
  volatile int divisor = b;
  return a / divisor;
}

}  // namespace

int main() {
  std::vector<uint8_t> vars = media::write_zolkvar({*media::parse_config_assignment("SB_IO=0x220"),
                                                    *media::parse_config_assignment("SB_INT=7"),
                                                    *media::parse_config_assignment("MUSIK=1")});
  std::ofstream("ZOLKVAR.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(vars.data()), static_cast<std::streamsize>(vars.size()));
  pc::Machine machine(pc::MachineConfig{});
  machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
  pc::ProgramImage image = host::load_program(machine, "");
  zolk::Program program(machine, image);
  program.rt.add_startup_hook(250, "divide", [] {
    volatile int sink = divide_by(100, 0);
    (void)sink;
  });
  int code = program.run();
  std::string row = host::text_rows(machine.device<pc::BiosVideo>().report_text_screen().cells.data()).at(0);
  std::printf("exit %d\n%s\n", code, row.c_str());
  return 0;
}
