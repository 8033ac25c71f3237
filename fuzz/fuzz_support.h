// Support shared by the fuzz targets: memory for the decoders, guard bytes around every
// destination area, and a reader for the parameter bytes at the head of an input. Targets that
// run the program on a machine add fuzz/fuzz_host.h.
//
// libFuzzer calls LLVMFuzzerTestOneInput many thousands of times per second, so a target
// builds its memory or Host once (a function-local static) and resets only the areas an input
// touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace fuzz {

// Memory alone, for targets whose code under test uses nothing else (the image decoders): no
// machine and no program to build, so the process starts at once. A source and a destination
// segment, 64 KiB each, at offset 0.
struct DecodeMemory {
  pc::Memory mem;
  pc::FarPtr src{0x1000, 0};
  pc::FarPtr dest{0x2000, 0};
};

// Guard areas: filled with a pattern before the call under test, checked after it. A changed
// byte means the code under test wrote outside its destination: reported and aborted, which
// libFuzzer records as a crash with the input.
class Guards {
 public:
  void add(pc::Memory& m, uint32_t lin, uint32_t size_bytes, const char* what);
  // A guard area that code under test reads as data: every byte `fill` (for PKSC images the
  // end opcode, so that a walk past an input's end stops at once instead of decoding 64 KiB).
  void add_filled(pc::Memory& m, uint32_t lin, uint32_t size_bytes, uint8_t fill, const char* what);
  // An area that holds live data (vectors, the program's own): its bytes as they are now.
  void keep(const pc::Memory& m, uint32_t lin, uint32_t size_bytes, const char* what);
  void check(const pc::Memory& m) const;

 private:
  struct Area {
    uint32_t lin;
    uint32_t size_bytes;
    const char* what;
    std::vector<uint8_t> kept;  // empty: the guard pattern
    int fill = -1;              // >= 0: every byte holds this value
  };
  std::vector<Area> areas_;
};

// The parameter bytes at the head of an input, then its rest; short inputs read as zeros.
class Params {
 public:
  Params(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  const uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
  size_t rest_size() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A private directory for files a target must hand to DOS (the pack, ZOLKVAR.DAT).
std::filesystem::path scratch_dir(const char* target);
void write_file(const std::filesystem::path& path, const uint8_t* data, size_t size);

[[noreturn]] void fail(const std::string& message);

}  // namespace fuzz
