// The program loaded on a virtual PC and kept for a whole fuzzing process, for the targets whose
// code under test runs on the machine (drivers, DOS files, ports, virtual time).
#pragma once

#include <cstdint>

#include "app/program.h"
#include "fuzz/fuzz_support.h"
#include "pc/machine.h"

namespace fuzz {

// The program on a machine: DOS has loaded it (with the CT-VOICE driver in its image) and its
// hooks are registered, not run.
struct Host {
  explicit Host(pc::MachineConfig config = {});
  pc::Machine machine;
  // Where DOS loaded the program. Building a machine costs far more than a program, so a target
  // whose program keeps state from one input to the next builds a new zolk::Program in this
  // image per input (the same DOS block; heap and static data laid out anew), releasing the
  // previous one's DOS handles and EMS pages itself.
  pc::ProgramImage image;
  zolk::Program program;

  pc::Memory& mem() { return machine.memory(); }
  // A block of `size_bytes` starting at offset 0 of its own segment, or aborts.
  pc::FarPtr block(uint32_t size_bytes);
  // Queues a key for the fatal path's key wait, so that a failure ends the call at once.
  void queue_keys();
  // Lets virtual time pass (devices and drivers run), at most `ticks` PIT ticks.
  void run_for(uint64_t ticks);
};

}  // namespace fuzz
