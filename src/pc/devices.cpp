// The standard devices and drivers of the machine, installed in boot order.
#include "pc/machine.h"

namespace pc {

void install_standard_devices(Machine& machine) {
  (void)machine;
}

}  // namespace pc
