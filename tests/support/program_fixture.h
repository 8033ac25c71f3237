// A program on a machine of its own, for unit tests of program modules: DOS has loaded it,
// its hooks are registered but have not run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/boot.h"
#include "media/zolkvar.h"
#include "pc/bios_keyboard.h"
#include "pc/machine.h"

namespace testing_support {

struct ProgramOnMachine {
  explicit ProgramOnMachine(pc::MachineConfig config = {}, const std::string& command_tail = "")
      : machine(std::move(config)), program(machine, host::load_program(machine, command_tail)) {}

  // ZOLKVAR.DAT as config_load would leave it in memory, without a file.
  void install_config(const std::vector<media::ConfigVar>& vars) {
    const std::vector<uint8_t> file = media::write_zolkvar(vars);
    pc::FarPtr data = program.rt.farmalloc(static_cast<uint32_t>(file.size()));
    program.mem().copy_in(data.linear(), file.data(), file.size());
    program.config.data = data;
    program.config.length = static_cast<uint16_t>(file.size());
    program.config.records = data + 1;
  }

  zolk::Program& p() { return program; }

  void push_key(uint16_t key_word) { machine.device<pc::BiosKeyboard>().push_key(key_word); }
  bool key_waiting() { return machine.device<pc::BiosKeyboard>().has_key(); }

  pc::Machine machine;
  zolk::Program program;
};

}  // namespace testing_support
