// zolktool pack: build a resource pack from a directory tree, list one, or unpack it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "tools/command.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool pack create OUT.PC DIR    pack every file below DIR\n"
    "       zolktool pack list FILE.PC         print each member's path and length in bytes\n"
    "       zolktool pack extract FILE.PC DEST write the members back as files below DEST\n"
    "Names are stored lower case and cut to 8 characters before the first dot and 3 after it;\n"
    "create refuses a tree whose names collide after the cut or which exceeds the pack's tables.\n";

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zolktool pack: cannot open '%s'\n", path.c_str());
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int create(const std::string& out_path, const std::string& dir) {
  std::vector<uint8_t> bytes;
  try {
    bytes = media::build_pack(media::read_tree(dir, out_path));
  } catch (const media::PackError& e) {
    std::fprintf(stderr, "zolktool pack: %s: %s\n", dir.c_str(), e.what());
    return 1;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "zolktool pack: cannot write '%s'\n", out_path.c_str());
    return 1;
  }
  return 0;
}

int list(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes)) return 1;
  try {
    for (const auto& m : media::read_pack(bytes).members)
      std::printf("%s %u\n", m.path.c_str(), m.length_bytes);
  } catch (const media::PackError& e) {
    std::fprintf(stderr, "zolktool pack: %s: %s\n", path.c_str(), e.what());
    return 1;
  }
  return 0;
}

int extract(const std::string& path, const std::string& dest) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes)) return 1;
  try {
    media::extract_pack(bytes, dest);
  } catch (const media::PackError& e) {
    std::fprintf(stderr, "zolktool pack: %s: %s\n", path.c_str(), e.what());
    return 1;
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "zolktool pack: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int cmd_pack(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 3 && args[0] == "create") return create(args[1], args[2]);
  if (args.size() == 2 && args[0] == "list") return list(args[1]);
  if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace tools
