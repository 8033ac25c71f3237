// A game directory holding a pack built by our builder, with the program loaded on a machine
// mounted there and its EMS detection done, ready for pack_open and lookups.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/ems.h"
#include "data/pack.h"
#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "pc/ems_driver.h"
#include "rt/dos_calls.h"
#include "support/fixture.h"

namespace pack_testing {

struct Form {
  bool ems;
  const char* cwd;
};

// Printed into CTest's test names: a value ending in a backslash would escape CTest's list
// separator and merge two tests into one, so the directory is never last.
inline void PrintTo(const Form& f, std::ostream* os) {
  *os << (f.ems ? "EMS form" : "conventional form") << " in " << f.cwd << " (the current directory)";
}

inline std::string form_name(const Form& f) {
  return std::string(f.ems ? "Ems" : "Conv") + (std::string(f.cwd) == "C:\\" ? "AtRoot" : "InGame");
}

struct PackedGame {
  PackedGame(const std::vector<uint8_t>& pack, Form form, uint16_t ems_pages = 16) : bytes(pack) {
    dir.write("zolkdata.PC", bytes);
    pc::MachineConfig c = testing_support::config_for(dir);
    c.ems = form.ems;
    c.ems_pages = ems_pages;
    c.dos_mount = form.cwd;  // the game directory is the current one
    c.dos_cwd = form.cwd;
    lp = std::make_unique<testing_support::ProgramOnMachine>(c);
    zolk::ems_detect(p());
    out = p().rt.static_alloc(4);
  }
  explicit PackedGame(const media::PackSource& source, Form form)
      : PackedGame(media::build_pack(source), form) {}

  zolk::Program& p() { return lp->p(); }
  pc::Machine& machine() { return lp->machine; }
  int open() { return zolk::pack_open(p(), "zolkdata"); }

  struct Hit {
    int32_t offset = -1;
    uint32_t length = 0;
  };
  Hit resolve(const std::string& path) {
    Hit h;
    p().mem().write32(out, 0xDEADBEEF);
    h.offset = zolk::pack_resolve(p(), p().far_string(path), out);
    h.length = p().mem().read32(out);
    return h;
  }
  // The next n bytes of the pack file from where it stands.
  std::vector<uint8_t> read_on(uint16_t n) {
    const pc::FarPtr buf = p().rt.farmalloc(n + 1u);
    const int32_t got = rt::dos_read(p().bus, p().pack.pack_handle, buf, n);
    std::vector<uint8_t> v(got > 0 ? static_cast<size_t>(got) : 0);
    p().mem().copy_out(buf.linear(), v.data(), v.size());
    p().rt.farfree(buf);
    return v;
  }
  // Where the host reader finds a member (its path as the pack spells it).
  const media::PackListing::Member* member(const std::string& path) {
    if (!listing_read) {
      listing = media::read_pack(bytes);
      listing_read = true;
    }
    for (const auto& m : listing.members)
      if (m.path == path) return &m;
    return nullptr;
  }

  testing_support::TempDir dir;
  std::vector<uint8_t> bytes;
  std::unique_ptr<testing_support::ProgramOnMachine> lp;
  pc::FarPtr out;
  media::PackListing listing;
  bool listing_read = false;
};

inline std::vector<uint8_t> data_of(const std::string& seed, size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t h = 2166136261u;
  for (char c : seed) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  for (size_t i = 0; i < n; ++i) {
    h = h * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(h >> 16);
  }
  return v;
}

// Distinct lower-case names of 3 to 8 letters, deterministic.
inline std::vector<std::string> names(size_t count, uint32_t seed) {
  std::vector<std::string> out;
  uint32_t h = seed;
  while (out.size() < count) {
    h = h * 1664525u + 1013904223u;
    std::string n(3 + (h >> 28) % 6, 'a');
    uint32_t g = h;
    for (char& c : n) {
      g = g * 1664525u + 1013904223u;
      c = static_cast<char>('a' + (g >> 24) % 26);
    }
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

}  // namespace pack_testing
