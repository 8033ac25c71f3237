/*
 * Builds the virtual PC with the program loaded on it, and gives targets heap blocks, a waiting
 * key and passing virtual time.
 */
#include "fuzz/fuzz_host.h"

#include <string>
#include <utility>

#include "data/loader.h"
#include "host/boot.h"
#include "pc/bios_keyboard.h"

namespace fuzz {

Host::Host(pc::MachineConfig config)
    : machine(std::move(config)), image(host::load_program(machine, "")), program(machine, image) {}

void Host::run_for(uint64_t ticks) { machine.clock().advance_to(machine.clock().now() + ticks); }

pc::FarPtr Host::block(uint32_t size_bytes) {
  pc::FarPtr b = zolk::para_alloc(program, size_bytes);
  if (b.is_null()) fail("no memory for a block of " + std::to_string(size_bytes) + " bytes");
  return b;
}

void Host::queue_keys() {
  // A key is pushed only into an empty buffer, so repeated calls do not pile them up.
  auto& keyboard = machine.device<pc::BiosKeyboard>();
  if (!keyboard.has_key()) keyboard.push_key(0x1C0D);
}

}  // namespace fuzz
