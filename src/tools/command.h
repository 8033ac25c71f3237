// A zolktool subcommand: its name, a one-line summary, and its entry point.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// Exit codes of every command: a usage error (bad or missing arguments), as zolk's; a runtime
// failure (an input that cannot be read or is damaged, an output that cannot be written).
inline constexpr int kExitUsage = 64;
inline constexpr int kExitFailure = 1;

// Thrown by a command for a usage error; main reports it and exits with kExitUsage.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// Thrown for a runtime failure; the message names the file or argument. main reports it (and
// any other exception) as "zolktool COMMAND: ..." and exits with kExitFailure.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;  // the arguments after the subcommand's name

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const Args& args);
};

// Each subcommand lives in its own file and is listed in main.cpp, which catches what it throws.
int cmd_run(const Args& args);
int cmd_pack(const Args& args);
int cmd_vars(const Args& args);
int cmd_image(const Args& args);
int cmd_gra(const Args& args);
int cmd_ani(const Args& args);
int cmd_pic(const Args& args);
int cmd_demo(const Args& args);
int cmd_check(const Args& args);
int cmd_inspect(const Args& args);
int cmd_song(const Args& args);
int cmd_voice(const Args& args);
int cmd_icon(const Args& args);

// True when args ask for help ("--help" or "-h" anywhere).
bool wants_help(const Args& args);

}  // namespace tools
