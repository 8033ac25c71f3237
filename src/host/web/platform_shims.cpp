// What WebAssembly lacks, made up for: the divide error. The program is compiled with the
// compiler's division check (see CMakeLists.txt), whose failure calls this handler instead of
// a sanitizer runtime; it lands in the machine's divide trap as SIGFPE does natively. It must
// not throw: the compiler treats the call as one that never unwinds.
#include "pc/divide_fault.h"

extern "C" {

[[noreturn]] void __ubsan_handle_divrem_overflow_abort(void*, void*, void*) { pc::land_host_divide_fault(); }
[[noreturn]] void __ubsan_handle_divrem_overflow(void*, void*, void*) { pc::land_host_divide_fault(); }
}
