// ZOLKVAR.DAT: the input is the file, held in memory as config_load leaves it. Every name the
// host's reader finds in it, the three the program uses and near misses of one name are looked up
// with config_get, and the answers must agree with the host's reader: the first complete
// record's value, or the missing-variable exit (code 5) when no complete record has the name.
// config_set then writes each found value back inverted, which must change only that field.
//
// Guards: the heap past the file's buffer.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "media/zolkvar.h"
#include "sys/config.h"
#include "sys/fatal.h"

namespace {

// config_get's value, or -1 when the program ended with the missing-variable exit.
int32_t get(fuzz::Host& h, const std::string& name) {
  h.queue_keys();
  try {
    return zolk::config_get(h.program, name);
  } catch (const rt::ProgramExit& e) {
    if (e.code != zolk::kExitVariableMissing)
      fuzz::fail("config_get ended with exit code " + std::to_string(e.code));
    return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  static fuzz::Host h;
  static const pc::FarPtr buffer = h.program.rt.farmalloc(0x10000);
  const std::vector<uint8_t> file(data, data + size);
  pc::Memory& m = h.mem();
  m.copy_in(buffer.linear(), file.data(), file.size());
  fuzz::Guards guards;
  guards.add(m, buffer.linear() + static_cast<uint32_t>(size), 0x10000 - static_cast<uint32_t>(size),
             "the heap past the file's buffer");
  zolk::ConfigVars& c = h.program.config;
  c.data = buffer;
  c.length = static_cast<uint16_t>(size);
  c.records = buffer + 1;

  std::map<std::string, uint16_t> expected;  // first record of each name wins
  for (const auto& [name, value] : media::read_zolkvar(file)) expected.emplace(name, value);
  // The three names the program uses, every name the file holds, and near misses of one of
  // them (longer, shorter, other case): each miss costs a whole fatal path, so only a few.
  std::set<std::string> names = {"SB_IO", "SB_INT", "MUSIK"};
  for (const auto& [name, value] : expected) names.insert(name);
  if (!expected.empty()) {
    const std::string& one = std::next(expected.begin(), static_cast<long>(size % expected.size()))->first;
    names.insert(one + "X");
    names.insert(one.substr(0, one.size() - 1));
    std::string other = one;
    for (char& ch : other) ch = static_cast<char>(ch ^ 0x20);
    names.insert(other);
  }

  for (const std::string& name : names) {
    const auto want = expected.find(name);
    const int32_t got = get(h, name);
    if (want == expected.end() ? got != -1 : got != want->second)
      fuzz::fail("config_get(\"" + name + "\") = " + std::to_string(got) + ", the host reader says " +
                 (want == expected.end() ? "missing" : std::to_string(want->second)));
    if (got == -1) continue;
    h.queue_keys();
    zolk::config_set(h.program, name, static_cast<uint16_t>(~got));
    if (get(h, name) != static_cast<uint16_t>(~got)) fuzz::fail("config_set(\"" + name + "\") did not stick");
  }
  guards.check(m);
  return 0;
}
