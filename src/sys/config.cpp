/*
 * Reads the whole variables file into a heap buffer that stays allocated, then finds a variable by
 * scanning the records anew on each access. Values are read and changed in place, so config_set
 * alters the copy in memory and writes no file. config_load must run before the other functions. A
 * file that cannot be loaded or a name that is not found ends the program.
 */
#include "sys/config.h"

#include <string>

#include "app/program.h"
#include "data/files.h"
#include "rt/runtime.h"
#include "sys/fatal.h"

namespace zolk {

namespace {
constexpr const char* kFileName = "ZOLKVAR.DAT";
constexpr size_t kPathCapacity = 80;  // including the terminator
}  // namespace

void config_load(Program& p) {
  std::string path = kFileName;
  auto args = p.rt.args();
  // The argument is joined to the name as it stands, so a directory must end in its backslash.
  if (!args.empty()) path = args[0] + kFileName;
  if (path.size() + 1 > kPathCapacity) fail_file_not_found(p, kFileName);  // cannot be a valid path

  pc::FarPtr path_buf = p.rt.static_alloc(kPathCapacity);
  p.mem().write_cstr(path_buf, path);
  int16_t h = res_open(p, path_buf, 0);
  if (h == -1) fail_file_not_found(p, kFileName);
  const int32_t full_length = res_length(p, static_cast<uint16_t>(h));
  // The file's length is a 16-bit word to the program; a longer file is not a configuration.
  if (full_length < 0 || full_length > 0xFFFF) {
    res_close(p, static_cast<uint16_t>(h));
    fail_file_damaged(p, kFileName);
  }
  const auto length = static_cast<uint16_t>(full_length);
  pc::FarPtr buf = p.rt.farmalloc(length);
  if (buf.is_null()) {
    res_close(p, static_cast<uint16_t>(h));
    fail_out_of_memory(p, length);
  }
  res_read(p, static_cast<uint16_t>(h), buf, length);
  res_close(p, static_cast<uint16_t>(h));
  p.config.data = buf;
  p.config.length = length;
  p.config.records = buf + 1;
}

pc::FarPtr config_find(Program& p, std::string_view name) {
  const pc::Memory& m = p.mem();
  const ConfigVars& c = p.config;
  // The record area D is file bytes 1 .. length - 1.
  const uint32_t size = c.length > 0 ? c.length - 1u : 0u;
  auto d = [&](uint32_t i) { return m.read8(c.records + static_cast<int>(i)); };
  uint32_t i = 0;
  while (i < size) {
    // A record is the name, 0Dh, one more byte and a 16-bit value. For "MUSIK" at i = 0, r is 5,
    // the value lies at 7 and 8, and the next record starts at 9.
    uint32_t r = i + 1;
    while (r < size && d(r) != 0x0D) ++r;
    if (r >= size) break;  // incomplete record: the name is missing
    // Both value bytes, up to r + 3, must lie inside the file, so callers can read or write a
    // whole word.
    bool match = r - i == name.size() && r + 3 < size;
    for (uint32_t k = 0; match && k < name.size(); ++k) match = d(i + k) == static_cast<uint8_t>(name[k]);
    if (match) return c.records + static_cast<int>(r + 2);
    i = r + 4;
  }
  fail_variable_missing(p, name);
}

uint16_t config_get(Program& p, std::string_view name) { return p.mem().read16(config_find(p, name)); }

void config_set(Program& p, std::string_view name, uint16_t value) {
  p.mem().write16(config_find(p, name), value);
}

}  // namespace zolk
