// zolktool check's analysis of a set: the test media set as loose files, with one of the files the
// program reads (or ZOLKVAR.DAT, or the pack) replaced by the input: its first line names the
// file ("samples/intro.voc"; another text picks one by its bytes), the rest is the file. The set is read as the program reads it and checked by every rule; each
// finding names a file or none, never anything else (the headless run check adds is the
// program's own code, fuzzed by the other targets).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/test_media.h"
#include "tools/check_rules.h"
#include "tools/media_set.h"

namespace {

namespace fs = std::filesystem;

struct Set {
  Set() {
    media::write_test_media(dir, {});  // every medium loose; the input may be a pack
    for (const auto& m : tools::program_media()) paths.push_back(m.path);
    paths.push_back("ZOLKVAR.DAT");
    paths.push_back("zolkdata.PC");
    for (const auto& p : paths) {
      std::vector<uint8_t> bytes;
      if (fs::exists(dir / p)) {
        const auto n = fs::file_size(dir / p);
        bytes.resize(n);
        FILE* f = std::fopen((dir / p).c_str(), "rb");
        if (f) {
          if (std::fread(bytes.data(), 1, n, f) != n) bytes.clear();
          std::fclose(f);
        }
      }
      originals.push_back(bytes);
    }
  }
  fs::path dir = fuzz::scratch_dir("check");
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> originals;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Set set;
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  const size_t name_size = end ? static_cast<size_t>(end - data) : size;
  const std::string name(reinterpret_cast<const char*>(data), name_size);
  size_t pick = 0;
  while (pick < set.paths.size() && set.paths[pick] != name) ++pick;
  if (pick == set.paths.size()) {
    pick = 0;
    for (char c : name) pick += static_cast<uint8_t>(c);
    pick %= set.paths.size();
  }
  const size_t skip = end ? name_size + 1 : size;
  const fs::path file = set.dir / set.paths[pick];
  fuzz::write_file(file, data + skip, size - skip);
  pc::MachineConfig machine;
  machine.game_dir = set.dir;
  machine.synthesize_audio = false;
  const tools::CheckResult result = tools::check_media_set(tools::read_media_set(machine, {}));
  for (const auto& f : result.findings)
    if (f.text.empty()) fuzz::fail("a finding without a text");
  const auto& original = set.originals[pick];
  if (set.paths[pick] == "zolkdata.PC") fs::remove(file);
  else fuzz::write_file(file, original.data(), original.size());
  return 0;
}
