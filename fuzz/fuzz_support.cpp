/*
 * Marks memory areas before the code under test runs and compares them afterwards. Patterned areas
 * store no copy, since the pattern follows from the linear address; kept areas store their bytes.
 * The first difference, in the order the areas were added, ends the process through fail, which
 * the file helper shares.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fuzz {

namespace {

// The guard pattern of linear address `lin` is kPattern[lin % 65536]; the table holds two
// periods, so any area of up to 64 KiB is one contiguous piece of it.
constexpr uint32_t kPeriod = 0x10000;
const std::vector<uint8_t>& pattern_table() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(2 * kPeriod);
    for (uint32_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(0xA5 ^ (i * 7) ^ (i >> 8));
    return t;
  }();
  return table;
}

}  // namespace

// Splits large areas so that each piece fits the table: 0x18000 bytes become pieces of 0x10000 and
// 0x8000. A reported byte index counts from its piece.
void Guards::add(pc::Memory& m, uint32_t lin, uint32_t size_bytes, const char* what) {
  while (size_bytes > 0) {
    const uint32_t piece = size_bytes < kPeriod ? size_bytes : kPeriod;
    std::memcpy(m.host(lin, piece), pattern_table().data() + lin % kPeriod, piece);
    areas_.push_back({lin, piece, what, {}, -1});
    lin += piece;
    size_bytes -= piece;
  }
}

void Guards::add_filled(pc::Memory& m, uint32_t lin, uint32_t size_bytes, uint8_t fill, const char* what) {
  m.fill(lin, fill, size_bytes);
  areas_.push_back({lin, size_bytes, what, {}, fill});
}

void Guards::keep(const pc::Memory& m, uint32_t lin, uint32_t size_bytes, const char* what) {
  const uint8_t* at = m.host(lin, size_bytes);
  areas_.push_back({lin, size_bytes, what, std::vector<uint8_t>(at, at + size_bytes), -1});
}

void Guards::check(const pc::Memory& m) const {
  for (const Area& a : areas_) {
    // An empty kept area has no copy and would otherwise pass for a patterned one.
    if (a.size_bytes == 0) continue;
    const uint8_t* at = m.host(a.lin, a.size_bytes);
    uint32_t i = 0;
    if (a.fill >= 0) {
      while (i < a.size_bytes && at[i] == a.fill) ++i;
      if (i == a.size_bytes) continue;
    } else {
      const uint8_t* want = a.kept.empty() ? pattern_table().data() + a.lin % kPeriod : a.kept.data();
      // Past this line a difference exists, so the search below needs no bound.
      if (std::memcmp(at, want, a.size_bytes) == 0) continue;
      while (at[i] == want[i]) ++i;
    }
    char where[128];
    std::snprintf(where, sizeof where, "guard byte %u of %s (linear %05Xh) was written", i, a.what,
                  a.lin + i);
    fail(where);
  }
}

std::filesystem::path scratch_dir(const char* target) {
  // The process id keeps fuzzing processes running side by side out of each other's files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
      ("zolk-fuzz-" + std::string(target) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write " + path.string());
}

void fail(const std::string& message) {
  std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
  // Aborting, unlike throwing, cannot be swallowed by a target's catch blocks.
  std::abort();
}

}  // namespace fuzz
