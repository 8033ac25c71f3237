// The fatal-error path with its German messages and exit codes, the divide-error trap and
// the DOS critical-error trap.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr int kExitOutOfMemory = 2;
inline constexpr int kExitFileProblem = 3;
inline constexpr int kExitVariableMissing = 5;
inline constexpr int kExitTrap = 10;

[[noreturn]] void fail_file_not_found(Program& p, std::string_view name);
[[noreturn]] void fail_file_damaged(Program& p, std::string_view name);
[[noreturn]] void fail_out_of_memory(Program& p, uint16_t needed_bytes);
[[noreturn]] void fail_variable_missing(Program& p, std::string_view name);

void fatal_prepare(Program& p);
[[noreturn]] void fatal_finish(Program& p, int code);

void divide_trap_install(Program& p);
void divide_trap_remove(Program& p);
void critical_error_install(Program& p);

}  // namespace zolk
