// A zolktool subcommand: its name, a one-line summary, and its entry point.
#pragma once

#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;  // the arguments after the subcommand's name

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const Args& args);
};

// Each subcommand lives in its own file and is listed in main.cpp.
int cmd_run(const Args& args);
int cmd_pack(const Args& args);
int cmd_vars(const Args& args);
int cmd_image(const Args& args);
int cmd_gra(const Args& args);
int cmd_ani(const Args& args);
int cmd_pic(const Args& args);
int cmd_demo(const Args& args);
int cmd_check(const Args& args);

// True when args ask for help ("--help" or "-h" anywhere).
bool wants_help(const Args& args);

}  // namespace tools
