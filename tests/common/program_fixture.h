// A program on a machine of its own, for unit tests of program modules: DOS has loaded it,
// its hooks are registered but have not run.
#pragma once

#include <memory>
#include <string>

#include "app/program.h"
#include "pc/bios_keyboard.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace testing_support {

struct ProgramOnMachine {
  explicit ProgramOnMachine(pc::MachineConfig config = {}, const std::string& command_tail = "")
      : machine(std::move(config)),
        program(machine, machine.device<pc::Dos>().load_program(rt::Runtime::kImageParas,
                                                                  command_tail)) {}

  void push_key(uint16_t key_word) { machine.device<pc::BiosKeyboard>().push_key(key_word); }
  bool key_waiting() { return machine.device<pc::BiosKeyboard>().has_key(); }

  pc::Machine machine;
  zolk::Program program;
};

}  // namespace testing_support
