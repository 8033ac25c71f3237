// The standard devices and drivers of the machine, installed in boot order.
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/ems_driver.h"
#include "pc/machine.h"
#include "pc/mouse_driver.h"
#include "pc/sound_devices.h"

namespace pc {

void install_standard_devices(Machine& machine) {
  machine.add_device(std::make_unique<BiosVideo>(machine));
  machine.add_device(std::make_unique<BiosKeyboard>(machine));
  machine.add_device(std::make_unique<Dos>(machine));
  if (machine.config().ems) machine.add_device(std::make_unique<EmsDriver>(machine));
  if (machine.config().mouse) machine.add_device(std::make_unique<MouseDriver>(machine));
  install_sound_devices(machine);
}

}  // namespace pc
