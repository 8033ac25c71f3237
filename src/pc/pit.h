// The programmable interval timer, channel 0: reload value through port 40h (low byte,
// then high byte), timer interrupt IRQ 0 at 1 193 182 / reload Hz. Also the BIOS's own
// INT 08h handler, which counts ticks in the BIOS data area and calls INT 1Ch.
#pragma once

#include <cstdint>

#include "pc/device.h"

namespace pc {

class Machine;

class Pit final : public Device {
 public:
  explicit Pit(Machine& machine);

  // Reload value as programmed; 0 stands for 65536.
  uint16_t reload() const { return reload_; }
  uint32_t period_ticks() const { return reload_ ? reload_ : 65536u; }
  uint64_t irq_count() const { return irq_count_; }

 private:
  void write_counter(uint8_t value);
  void schedule_irq(uint64_t at_tick);

  Machine& machine_;
  uint16_t reload_ = 0;
  uint8_t low_byte_ = 0;
  bool expect_high_ = false;
  uint64_t irq_count_ = 0;
};

}  // namespace pc
