// Booting the program on a machine: DOS loads it with its command line, the CT-VOICE driver
// is linked into its image, and it runs to its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zolk {
struct Program;
}

namespace host {

// The longest command line DOS hands a program: 126 characters in its PSP, the first of them
// the blank before the first argument.
inline constexpr size_t kMaxCommandLineChars = 125;
// The program's arguments joined by blanks; throws std::invalid_argument, saying so, when
// they are longer than kMaxCommandLineChars. Front-ends check a user's arguments with it.
std::string command_line(const std::vector<std::string>& program_args);

// Loads the program through DOS with `command_tail` (the arguments joined by blanks) and links
// the CT-VOICE driver into its image.
pc::ProgramImage load_program(pc::Machine& machine, const std::string& command_tail);

// Runs the program with `program_args` as its command line and returns its exit code.
// `inspect`, when given, sees the program after it has ended (tests read its state); `started`
// sees it before it starts (a front-end that shows its state keeps it until run_program returns).
// pc::MachineStop (a front-end ending the run) propagates.
int run_program(pc::Machine& machine, const std::vector<std::string>& program_args,
                const std::function<void(zolk::Program&)>& inspect = {},
                const std::function<void(zolk::Program&)>& started = {});

}  // namespace host
