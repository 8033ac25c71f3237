// The program on a machine of its own (no sound devices, no mouse), for the decoders that reach
// the machine as well as memory: pic_decode uploads the picture's palette to the DAC.
#pragma once

#include <memory>

#include "app/program.h"
#include "pc/machine.h"
#include "tools/decode_memory.h"

namespace tools {

// A machine with no sound devices, no mouse and no EMS, under virtual time: what the tools run
// the program's own routines on.
pc::MachineConfig sandbox_config();

class ProgramSandbox {
 public:
  ProgramSandbox();
  zolk::Program& program() { return *program_; }
  pc::Machine& machine() { return machine_; }
  // The image and the screen, in two blocks of the program's heap.
  DecodeMemory& blocks() { return *blocks_; }

 private:
  pc::Machine machine_;
  std::unique_ptr<zolk::Program> program_;
  std::unique_ptr<DecodeMemory> blocks_;
};

}  // namespace tools
