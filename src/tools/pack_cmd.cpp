// zolktool pack: build a resource pack from a directory tree, list one, or unpack it.
#include <cstdio>

#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool pack create OUT.PC DIR    pack every file below DIR\n"
    "       zolktool pack list FILE.PC         print each member's path and length in bytes\n"
    "       zolktool pack extract FILE.PC DEST write the members back as files below DEST\n"
    "Names are stored lower case and cut to 8 characters before the first dot and 3 after it;\n"
    "create refuses a tree whose names collide after the cut or which exceeds the pack's tables.\n";

// Members lie at twice a 24-bit position and are at most 24 bits long, so no pack the program
// can read is larger.
constexpr uint64_t kMaxPackBytes = 64ull << 20;

std::vector<uint8_t> read_pack_file(const std::string& path) { return read_bytes(path, kMaxPackBytes); }

int create(const Args& args) {
  if (args.size() != 3) throw UsageError("pack create takes OUT.PC and DIR");
  std::vector<uint8_t> bytes;
  try {
    bytes = media::build_pack(media::read_tree(args[2], args[1]));
  } catch (const media::PackError& e) {
    throw ToolError(args[2] + ": " + e.what());
  }
  write_bytes(args[1], bytes);
  return 0;
}

int list(const Args& args) {
  if (args.size() != 2) throw UsageError("pack list takes FILE.PC");
  const std::vector<uint8_t> bytes = read_pack_file(args[1]);
  try {
    for (const auto& m : media::read_pack(bytes).members) std::printf("%s %u\n", m.path.c_str(), m.length_bytes);
  } catch (const media::PackError& e) {
    throw ToolError(args[1] + ": " + e.what());
  }
  return 0;
}

int extract(const Args& args) {
  if (args.size() != 3) throw UsageError("pack extract takes FILE.PC and DEST");
  const std::vector<uint8_t> bytes = read_pack_file(args[1]);
  try {
    media::extract_pack(bytes, args[2]);
  } catch (const media::PackError& e) {
    throw ToolError(args[1] + ": " + e.what());
  }
  return 0;
}

}  // namespace

int cmd_pack(const Args& args) {
  return run_subcommand("pack", kUsage, args, {{"create", create}, {"list", list}, {"extract", extract}});
}

}  // namespace tools
