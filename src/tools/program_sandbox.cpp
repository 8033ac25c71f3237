/*
 * Boots the program on a machine stripped of optional devices, then takes two blocks from the
 * program's own heap and wraps them as the decoders' image and screen memory. The machine must
 * exist first, since both the program and the memory wrapper are built on it.
 */
#include "tools/program_sandbox.h"

#include "data/loader.h"
#include "host/boot.h"
#include "tools/command.h"

namespace tools {

pc::MachineConfig sandbox_config() {
  pc::MachineConfig c;
  c.mouse = false;
  c.ems = false;
  c.sound_blaster = false;
  c.fx_driver = false;
  c.synthesize_audio = false;
  c.pacing = pc::Pacing::Virtual;
  return c;
}

namespace {

uint16_t segment_of_heap(zolk::Program& p) {
  // A null block is turned into a ToolError here, so the constructor does not go on with segment
  // 0.
  const pc::FarPtr block = zolk::para_alloc(p, 0x10000);
  if (block.is_null()) throw ToolError("no memory for the decoder's data");
  return block.seg;
}

}  // namespace

ProgramSandbox::ProgramSandbox() : machine_(sandbox_config()) {
  program_ = std::make_unique<zolk::Program>(machine_, host::load_program(machine_, ""));
  const uint16_t image = segment_of_heap(*program_);
  const uint16_t screen = segment_of_heap(*program_);
  blocks_ = std::make_unique<DecodeMemory>(machine_.memory(), image, screen);
}

}  // namespace tools
