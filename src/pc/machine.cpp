#include "pc/machine.h"

#include <csignal>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <ucontext.h>

#include "pc/divide_fault.h"
#include "pc/pit.h"
#include "pc/vga.h"

namespace pc {

namespace {

constexpr FarPtr kDefaultIret{kBiosSeg, 0x0FF0};

// Landing place of a host divide error; one per thread, so tests may run machines in parallel.
thread_local sigjmp_buf* divide_landing = nullptr;
thread_local uintptr_t divide_fault_ip = 0;

#if defined(__EMSCRIPTEN__)
// WebAssembly has no code addresses: a divide error's offset shows as 0000.
uint16_t code_offset(uintptr_t) { return 0; }
#else
extern "C" char __executable_start;
uint16_t code_offset(uintptr_t ip) {
  return static_cast<uint16_t>(ip - reinterpret_cast<uintptr_t>(&__executable_start));
}
#endif

void on_sigfpe(int, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  divide_fault_ip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
  (void)uc;
  divide_fault_ip = 0;
#endif
  if (divide_landing) siglongjmp(*divide_landing, 1);
  std::signal(SIGFPE, SIG_DFL);
  std::raise(SIGFPE);
}

}  // namespace

void land_host_divide_fault() {
  divide_fault_ip = 0;
  if (divide_landing) siglongjmp(*divide_landing, 1);
  std::abort();
}

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
  define_routine(kDefaultIret, [](Regs&) {}, "iret");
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
        pending_irqs_ = static_cast<uint8_t>(pending_irqs_ & ~(1u << irq));
        Regs regs;
        intr(static_cast<uint8_t>(0x08 + irq), regs);
      }
    }
  }
}

void Machine::raise_irq(uint8_t irq) {
  if (!interrupts_enabled_) {
    pending_irqs_ = static_cast<uint8_t>(pending_irqs_ | (1u << irq));
    return;
  }
  Regs regs;
  intr(static_cast<uint8_t>(0x08 + irq), regs);
}

void Machine::poll(PollSource source) {
  auto i = static_cast<int>(source);
  if (polled_[i] && last_poll_[i] == clock_.now()) clock_.advance_to_next_event();
  polled_[i] = true;
  last_poll_[i] = clock_.now();
}

int Machine::run_with_divide_trap(const std::function<int()>& body) {
  sigjmp_buf landing;
  sigjmp_buf* previous = divide_landing;
  struct sigaction action {};
  struct sigaction old_action {};
  action.sa_sigaction = on_sigfpe;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &old_action);
  divide_landing = &landing;
  if (sigsetjmp(landing, 1) == 0) {
    try {
      int result = body();
      divide_landing = previous;
      sigaction(SIGFPE, &old_action, nullptr);
      return result;
    } catch (...) {
      divide_landing = previous;
      sigaction(SIGFPE, &old_action, nullptr);
      throw;
    }
  }
  // Landed from the signal handler: the faulting routine is abandoned. Dispatch exception 0
  // through vector 0 like the processor, with the fault's offset in the first code segment.
  divide_landing = previous;
  sigaction(SIGFPE, &old_action, nullptr);
  Regs regs;
  regs.cs = program_image_.load_seg;
  regs.ip = code_offset(divide_fault_ip);
  intr(0, regs);
  return -1;
}

}  // namespace pc
