// zolktool vars: write a ZOLKVAR.DAT from NAME=VALUE pairs, or list one.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "media/zolkvar.h"
#include "tools/command.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool vars write FILE NAME=VALUE...   write a configuration file\n"
    "       zolktool vars list FILE                  list its variables\n"
    "VALUE is decimal or 0x-hexadecimal, 0..65535. Example:\n"
    "  zolktool vars write ZOLKVAR.DAT SB_IO=0x220 SB_INT=7 MUSIK=1\n";

int write_file(const Args& args) {
  std::vector<media::ConfigVar> vars;
  for (size_t i = 2; i < args.size(); ++i) {
    auto v = media::parse_config_assignment(args[i]);
    if (!v) {
      std::fprintf(stderr, "zolktool vars: '%s' is not NAME=VALUE with VALUE 0..65535\n", args[i].c_str());
      return 2;
    }
    vars.push_back(*v);
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = media::write_zolkvar(vars);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zolktool vars: %s\n", e.what());
    return 2;
  }
  std::ofstream out(args[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "zolktool vars: cannot write '%s'\n", args[1].c_str());
    return 1;
  }
  return 0;
}

int list_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zolktool vars: cannot open '%s'\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t trailing = 0;
  for (const auto& [name, value] : media::read_zolkvar(bytes, &trailing))
    std::printf("%s=%u (0x%04X)\n", name.c_str(), value, value);
  if (trailing)
    std::fprintf(stderr, "zolktool vars: %zu bytes after the last complete record are ignored\n", trailing);
  return 0;
}

}  // namespace

int cmd_vars(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() >= 2 && args[0] == "write") return write_file(args);
  if (args.size() == 2 && args[0] == "list") return list_file(args[1]);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace tools
