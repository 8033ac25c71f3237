// zolktool vars: write a ZOLKVAR.DAT from NAME=VALUE pairs, or list one.
#include <cstdio>
#include <stdexcept>

#include "media/printable.h"
#include "media/zolkvar.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

// Converts between NAME=VALUE words and the bytes of a configuration file. run_subcommand picks
// one of two handlers. Writing parses every pair, encodes the list and only then touches the disk;
// listing decodes the file and prints each variable.
constexpr const char* kUsage =
    "usage: zolktool vars write FILE NAME=VALUE...   write a configuration file\n"
    "       zolktool vars list FILE                  list its variables\n"
    "VALUE is decimal or 0x-hexadecimal, 0..65535. Example:\n"
    "  zolktool vars write ZOLKVAR.DAT SB_IO=0x220 SB_INT=7 MUSIK=1\n";

// The program reads at most this much of a configuration file.
constexpr uint64_t kMaxConfigBytes = 0xFFFF;

// args[0] is the sub-command word, so FILE is args[1] and the pairs start at index 2. FILE alone
// passes the size check and gives the encoder an empty list.
int write_file(const Args& args) {
  if (args.size() < 2) throw UsageError("vars write takes FILE and NAME=VALUE pairs");
  std::vector<media::ConfigVar> vars;
  for (size_t i = 2; i < args.size(); ++i) {
    auto v = media::parse_config_assignment(args[i]);
    if (!v) throw UsageError("'" + args[i] + "' is not NAME=VALUE with VALUE 0..65535");
    vars.push_back(*v);
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = media::write_zolkvar(vars);
  } catch (const std::invalid_argument& e) {
    // A list the encoder refuses is reported like a mistyped argument, and no output has been
    // written by then.
    throw UsageError(e.what());
  }
  write_bytes(args[1], bytes);
  return 0;
}

int list_file(const Args& args) {
  if (args.size() != 2) throw UsageError("vars list takes FILE");
  const std::vector<uint8_t> bytes = read_bytes(args[1], kMaxConfigBytes);
  size_t trailing = 0;
  for (const auto& [name, value] : media::read_zolkvar(bytes, &trailing))
    std::printf("%s=%u (0x%04X)\n", media::printable(name).c_str(), value, value);
  // The note goes to stderr, so stdout carries nothing but variables, and the exit code stays 0.
  if (trailing)
    std::fprintf(stderr, "zolktool vars: %zu bytes after the last complete record are ignored\n", trailing);
  return 0;
}

}  // namespace

int cmd_vars(const Args& args) {
  return run_subcommand("vars", kUsage, args, {{"write", write_file}, {"list", list_file}});
}

}  // namespace tools
