// Host divide errors inside the program, turned into the processor's exception 0. Natively the
// host raises SIGFPE; WebAssembly raises nothing, so there the compiler's division check calls
// land_host_divide_fault instead (the web front-end's sanitizer handler).
#pragma once

#include <cstdint>
#include <functional>

namespace pc {

// Runs `body` and returns its result. A host divide error inside it abandons `body`; then
// `on_fault` is called with the fault's offset in the program's code (0 where code has no
// addresses) and -1 is returned. Nests; one per thread.
int run_catching_host_divide(const std::function<int()>& body,
                             const std::function<void(uint16_t fault_offset)>& on_fault);

// A divide error where the host raises no signal: leaves for the innermost
// run_catching_host_divide; aborts outside of one. Must not be called where signals exist.
[[noreturn]] void land_host_divide_fault();

}  // namespace pc
