// Support shared by the fuzz targets: the program loaded on a virtual PC and kept for a whole
// fuzzing process, guard bytes around every destination area, and a reader for the parameter
// bytes at the head of an input.
//
// libFuzzer calls LLVMFuzzerTestOneInput many thousands of times per second, so a target
// builds its Host once (a function-local static) and resets only the areas an input touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "pc/machine.h"

namespace fuzz {

// The program on a machine: DOS has loaded it (with the CT-VOICE driver in its image) and its
// hooks are registered, not run.
struct Host {
  explicit Host(pc::MachineConfig config = {});
  pc::Machine machine;
  // Where DOS loaded the program. Building a machine costs far more than a program, so a target
  // whose program keeps state from one input to the next builds a new zolk::Program in this
  // image per input (the same DOS block; heap and static data laid out anew), releasing the
  // previous one's DOS handles and EMS pages itself.
  pc::ProgramImage image;
  zolk::Program program;

  pc::Memory& mem() { return machine.memory(); }
  // A block of `size_bytes` starting at offset 0 of its own segment, or aborts.
  pc::FarPtr block(uint32_t size_bytes);
  // Queues a key for the fatal path's key wait, so that a failure ends the call at once.
  void queue_keys();
  // Lets virtual time pass (devices and drivers run), at most `ticks` PIT ticks.
  void run_for(uint64_t ticks);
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
