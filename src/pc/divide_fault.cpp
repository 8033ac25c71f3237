#include "pc/divide_fault.h"

#include <cstdlib>

#if defined(__EMSCRIPTEN__)

namespace pc {

namespace {

// The fault travels as an exception of its own: a long jump past the C++ frames in between is
// not safe there, since their clean-ups would catch it as an exception.
struct HostDivideFault {};
thread_local int traps_open = 0;

}  // namespace

void land_host_divide_fault() {
  if (traps_open == 0) std::abort();
  throw HostDivideFault{};
}

int run_catching_host_divide(const std::function<int()>& body,
                             const std::function<void(uint16_t)>& on_fault) {
  ++traps_open;
  try {
    int result = body();
    --traps_open;
    return result;
  } catch (const HostDivideFault&) {
    --traps_open;
  } catch (...) {
    --traps_open;
    throw;
  }
  // WebAssembly has no code addresses: the offset shows as 0000.
  on_fault(0);
  return -1;
}

}  // namespace pc

#else

#include <ucontext.h>
#include <csetjmp>
#include <csignal>

// The linker's symbol for the first byte of the program image; its reserved name is the linker's, not ours.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace pc {

namespace {

// Landing place of a host divide error; one per thread, so tests may run machines in parallel.
thread_local sigjmp_buf* divide_landing = nullptr;
thread_local uintptr_t divide_fault_ip = 0;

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

void land_host_divide_fault() { std::abort(); }

int run_catching_host_divide(const std::function<int()>& body,
                             const std::function<void(uint16_t)>& on_fault) {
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
  // Landed from the signal handler: the faulting routine is abandoned.
  divide_landing = previous;
  sigaction(SIGFPE, &old_action, nullptr);
  on_fault(static_cast<uint16_t>(divide_fault_ip - reinterpret_cast<uintptr_t>(&__executable_start)));
  return -1;
}

}  // namespace pc

#endif
