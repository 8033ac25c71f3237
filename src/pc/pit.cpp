/*
 * Turns the counter's port writes into a reload value and raises IRQ 0 once per period, through a
 * clock event that schedules its own successor. The constructor starts that chain at 65536 ticks
 * and installs the default INT 08h routine.
 */
#include "pc/pit.h"

#include "pc/machine.h"

namespace pc {

Pit::Pit(Machine& machine) : machine_(machine) {
  machine.map_port(0x40, nullptr, [this](uint8_t v) { write_counter(v); });
  machine.map_port(0x43, nullptr, [this](uint8_t) { expect_high_ = false; });
  FarPtr bios_tick = machine.allocate_routine(
      [this](Regs&) {
        Memory& mem = machine_.memory();
        mem.write32(0x46C, mem.read32(0x46C) + 1);
        Regs r;
        machine_.intr(0x1C, r);
      },
      "bios timer tick");
  machine.set_vector(0x08, bios_tick);
  schedule_irq(period_ticks());
}

void Pit::write_counter(uint8_t value) {
  if (!expect_high_) {
    low_byte_ = value;
    expect_high_ = true;
    return;
  }
  expect_high_ = false;
  reload_ = static_cast<uint16_t>(low_byte_ | (value << 8));
  machine_.trace().record(trace_key::kTimerWrites, reload_);
}

void Pit::schedule_irq(uint64_t at_tick) {
  // The new reload value takes effect when the counter next reloads, as on the chip.
  machine_.clock().schedule(at_tick, [this, at_tick] {
    ++irq_count_;
    // Counted from the due tick, not the current time, so late delivery does not add up to drift.
    schedule_irq(at_tick + period_ticks());
    machine_.raise_irq(0);
  });
}

}  // namespace pc
