// Host divide errors where the processor raises no signal (WebAssembly): the compiler's
// divide check calls this, and it lands in the innermost Machine::run_with_divide_trap as the
// SIGFPE handler does, with the fault's offset unknown (0000). Aborts outside of one.
#pragma once

namespace pc {

[[noreturn]] void land_host_divide_fault();

}  // namespace pc
