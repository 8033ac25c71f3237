// What check and inspect read: GAMEDIR, the machine it is read on (--cwd, --memory) and the
// program's arguments after --.
#pragma once

#include <string>
#include <vector>

#include "pc/machine_config.h"
#include "tools/command.h"

namespace tools {

struct CheckTarget {
  pc::MachineConfig machine;
  std::vector<std::string> program_args;
  std::string game_dir;
};

// Parses [--cwd DOSPATH] [--memory KIB] GAMEDIR [-- ARG], and the `flags` (each marked in *set);
// throws UsageError for anything else.
CheckTarget parse_check_target(const Args& args, const std::vector<std::string>& flags,
                               std::vector<bool>* set = nullptr);

}  // namespace tools
