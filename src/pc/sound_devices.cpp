/*
 * Builds the sound devices and hands each to the machine, which takes ownership, so links between
 * them are raw references and pointers taken before each move. The mixer is created early so that
 * sources can register, but is added last.
 */
#include "pc/sound_devices.h"

#include <memory>
#include <stdexcept>

#include "pc/ct_voice.h"
#include "pc/dma_controller.h"
#include "pc/fx_driver.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/opl_chip.h"
#include "pc/sound_blaster.h"

namespace pc {

void install_sound_devices(Machine& machine) {
  auto dma = std::make_unique<DmaController>(machine);
  // Taken before the move below empties dma, because the Sound Blaster is constructed afterwards.
  DmaController& dma_ref = *dma;
  machine.add_device(std::move(dma));
  auto mixer = std::make_unique<Mixer>(machine);
  if (machine.config().sound_blaster) {
    auto opl = std::make_unique<OplChip>(machine);
    auto sb = std::make_unique<SoundBlaster>(machine, dma_ref);
    mixer->add_source(opl.get());
    mixer->add_source(sb.get());
    machine.add_device(std::move(opl));
    machine.add_device(std::move(sb));
  }
  machine.add_device(std::make_unique<CtVoiceDriver>(machine));
  if (machine.config().fx_driver) {
    // Like a resident program that finds too little memory, the driver then stays away.
    try {
      machine.add_device(std::make_unique<FxDriver>(machine));
    } catch (const std::runtime_error&) {
    }
  }
  machine.add_device(std::move(mixer));
}

}  // namespace pc
