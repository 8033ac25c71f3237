// The sound hardware and drivers of the machine, installed in boot order by
// install_standard_devices: the DMA controller, the Sound Blaster with its FM chip (when
// configured), the CT-VOICE driver (its entry placed later by the boot code), the resident
// FX driver (when configured and DOS has the memory for it), and the mixer.
#pragma once

namespace pc {

class Machine;

void install_sound_devices(Machine& machine);

}  // namespace pc
