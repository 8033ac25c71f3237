/*
 * Joins the parts of the virtual PC: port and routine tables, interrupt delivery, polling and the
 * devices. Interrupts, hardware requests and far calls all end in call_far(), which looks a
 * routine up by address, so replacing a vector in memory redirects them. Requests that arrive
 * while interrupts are off wait in pending_irqs_ until sti().
 */
#include "pc/machine.h"

#include <cstring>
#include <stdexcept>

#include "pc/divide_fault.h"
#include "pc/pit.h"
#include "pc/vga.h"

namespace pc {

namespace {

// Lies just below 1000h, where allocate_routine() starts handing out addresses.
constexpr FarPtr kDefaultIret{kBiosSeg, 0x0FF0};

}  // namespace

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
  define_routine(
      kDefaultIret, [](Regs&) {}, "iret");
  // Filled before the devices are created, so one that hooks a vector has a valid routine to chain
  // to.
  for (int n = 0; n < 256; ++n) set_vector(static_cast<uint8_t>(n), kDefaultIret);
  auto vga = std::make_unique<Vga>(*this);
  vga_ = vga.get();
  add_device(std::move(vga));
  auto pit = std::make_unique<Pit>(*this);
  pit_ = pit.get();
  add_device(std::move(pit));
  install_standard_devices(*this);
}

Machine::~Machine() = default;

uint8_t Machine::in8(uint16_t port) {
  auto it = ports_.find(port);
  // An unmapped port reads as all ones, like an empty bus.
  if (it == ports_.end() || !it->second.in) return 0xFF;
  return it->second.in();
}

void Machine::out8(uint16_t port, uint8_t value) {
  auto it = ports_.find(port);
  if (it != ports_.end() && it->second.out) it->second.out(value);
}

void Machine::map_port(uint16_t port, PortIn in, PortOut out) {
  ports_[port] = PortEntry{std::move(in), std::move(out)};
}

void Machine::intr(uint8_t n, Regs& regs) { call_far(vector(n), regs); }

void Machine::call_far(FarPtr addr, Regs& regs) {
  // The key is the linear address, so F000:1000 and F100:0000 reach the same routine.
  auto it = routines_.find(addr.linear());
  if (it == routines_.end()) {
    // No code there: behave like a bare IRET/RETF and note it for tests.
    trace_.record("unhandled_call", addr.dword());
    return;
  }
  // Copy: the routine may replace itself (a handler that unhooks its own vector).
  Routine routine = it->second.routine;
  routine(regs);
}

void Machine::define_routine(FarPtr addr, Routine routine, std::string_view name) {
  routines_[addr.linear()] = RoutineEntry{std::move(routine), std::string(name)};
}

FarPtr Machine::allocate_routine(Routine routine, std::string_view name) {
  FarPtr addr{kBiosSeg, next_routine_off_};
  next_routine_off_ = static_cast<uint16_t>(next_routine_off_ + 4);
  define_routine(addr, std::move(routine), name);
  return addr;
}

std::string Machine::routine_name(FarPtr addr) const {
  auto it = routines_.find(addr.linear());
  return it == routines_.end() ? std::string() : it->second.name;
}

void Machine::sti() {
  interrupts_enabled_ = true;
  while (pending_irqs_) {
    for (uint8_t irq = 0; irq < 8; ++irq) {
      if (pending_irqs_ & (1u << irq)) {
        // Cleared before the handler runs, so a request held back during it sets the bit anew and
        // is not lost.
        pending_irqs_ = static_cast<uint8_t>(pending_irqs_ & ~(1u << irq));
        Regs regs;
        intr(static_cast<uint8_t>(0x08 + irq), regs);
      }
    }
  }
}

void Machine::raise_irq(uint8_t irq) {
  if (!interrupts_enabled_) {
    // One bit for each line: repeated requests while interrupts are off merge into one.
    pending_irqs_ = static_cast<uint8_t>(pending_irqs_ | (1u << irq));
    return;
  }
  Regs regs;
  intr(static_cast<uint8_t>(0x08 + irq), regs);
}

void Machine::poll(PollSource source) {
  auto i = static_cast<int>(source);
  // polled_ tells a place never polled from one polled at time 0.
  if (polled_[i] && last_poll_[i] == clock_.now()) clock_.advance_to_next_event();
  polled_[i] = true;
  // Taken after any advance, so polling again at the new time moves the clock on once more.
  last_poll_[i] = clock_.now();
}

int Machine::run_with_divide_trap(const std::function<int()>& body) {
  // A host divide error abandons the faulting routine; exception 0 is dispatched through
  // vector 0 like the processor does, with the fault's offset in the first code segment.
  return run_catching_host_divide(body, [this](uint16_t fault_offset) {
    Regs regs;
    regs.cs = program_image_.load_seg;
    regs.ip = fault_offset;
    intr(0, regs);
  });
}

}  // namespace pc
