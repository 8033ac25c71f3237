// The divide trap on Windows: a vectored exception handler takes the processor's divide error
// (EXCEPTION_INT_DIVIDE_BY_ZERO, or EXCEPTION_INT_OVERFLOW for a quotient too large) and lets
// the thread resume in a landing routine that jumps back to run_catching_host_divide. As with
// siglongjmp natively, the frames in between are abandoned without their destructors.
#include "pc/divide_fault.h"

#include <windows.h>

#include <cstdlib>

namespace pc {

namespace {

thread_local void** divide_landing = nullptr;  // a __builtin_setjmp buffer
thread_local uintptr_t divide_fault_ip = 0;

[[noreturn]] void land() { __builtin_longjmp(divide_landing, 1); }

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if ((code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) || !divide_landing)
    return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* c = info->ContextRecord;
  divide_fault_ip = static_cast<uintptr_t>(c->Rip);
  // Resume in land() as if the faulting instruction had called it, on an aligned stack.
  c->Rsp = ((c->Rsp - 128) & ~uintptr_t{15}) - 8;
  c->Rip = reinterpret_cast<DWORD64>(&land);
  return EXCEPTION_CONTINUE_EXECUTION;
}

struct Handler {
  Handler() { AddVectoredExceptionHandler(1, on_exception); }
};

}  // namespace

void land_host_divide_fault() { std::abort(); }

int run_catching_host_divide(const std::function<int()>& body,
                             const std::function<void(uint16_t)>& on_fault) {
  static const Handler handler;
  void* landing[5];
  void** previous = divide_landing;
  if (__builtin_setjmp(landing) == 0) {
    divide_landing = landing;
    try {
      int result = body();
      divide_landing = previous;
      return result;
    } catch (...) {
      divide_landing = previous;
      throw;
    }
  }
  // Landed from the handler: the faulting routine is abandoned.
  divide_landing = previous;
  const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  on_fault(static_cast<uint16_t>(divide_fault_ip - base));
  return -1;
}

}  // namespace pc
