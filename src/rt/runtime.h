// The run time the program is linked with: start-up and exit hooks by priority, atexit
// routines, exit(code), the program's code and static data addresses, and the far heap
// inside the program's DOS memory block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/bus.h"

namespace rt {

// Thrown by Runtime::exit; caught at the program's entry.
struct ProgramExit {
  int code;
};

class Runtime {
 public:
  // Layout of the load image, in paragraphs from its first segment.
  static constexpr uint16_t kCodeParas = 0x100;         // 4 KiB of routine addresses
  static constexpr uint16_t kVoiceDriverParas = 0x100;  // the CT-VOICE driver's code segment
  static constexpr uint16_t kDataParas = 0x400;         // 16 KiB of static data
  static constexpr uint16_t kImageParas = kCodeParas + kVoiceDriverParas + kDataParas;
  // The CT-VOICE driver is linked into the image as a code segment of its own; its entry
  // is the segment's first byte.
  static pc::FarPtr voice_driver_entry(const pc::ProgramImage& image) {
    return {static_cast<uint16_t>(image.load_seg + kCodeParas), 0};
  }

  Runtime(pc::Bus& bus, const pc::ProgramImage& image);

  pc::Bus& bus() { return bus_; }
  pc::Memory& mem() { return bus_.memory(); }
  const pc::ProgramImage& image() const { return image_; }
  uint16_t code_seg() const { return image_.load_seg; }
  uint16_t data_seg() const {
    return static_cast<uint16_t>(image_.load_seg + kCodeParas + kVoiceDriverParas);
  }

  // Command-line arguments from the PSP's command tail (argv[1..]).
  std::vector<std::string> args() const;

  // --- hooks and exit ---
  using Hook = std::function<void()>;
  void add_startup_hook(uint8_t priority, std::string name, Hook hook);
  void add_exit_hook(uint8_t priority, std::string name, Hook hook);
  // The standard atexit: runs at exit, last registered first, before the exit hooks.
  void atexit(Hook hook) { atexit_.push_back(std::move(hook)); }
  void run_startup_hooks();
  // Ends the program with `code`: unwinds to the entry, which then runs finish().
  [[noreturn]] void exit(int code) { throw ProgramExit{code}; }
  // atexit routines last-first, then exit hooks in descending priority; returns code.
  int finish(int code);
  // Names of the hooks in the order they ran (start-up and exit), for tests.
  const std::vector<std::string>& hook_log() const { return hook_log_; }

  // --- the program's code and static data ---
  // Gives a routine of the program a far address in its first code segment.
  pc::FarPtr define_routine(pc::Routine routine, const std::string& name);
  // Reserves `size_bytes` of static data (word aligned) in the data segment.
  pc::FarPtr static_alloc(uint16_t size_bytes);

  // --- far heap: blocks of whole paragraphs, header at seg:0000, data at seg:0004 ---
  pc::FarPtr farmalloc(uint32_t size_bytes);  // null (0000:0000) if there is no room or size 0
  void farfree(pc::FarPtr block);             // by segment; null is ignored
  // Bytes usable from `block` (a pointer farmalloc returned) to the end of its heap block.
  uint32_t farblock_bytes(pc::FarPtr block) const;
  // Memory further allocations can still obtain from the top of the heap, in bytes: the space
  // between the end of the heap in use and the end of the program's memory, less 16, rounded
  // down to a multiple of 16.
  uint32_t farcoreleft() const;

  // DOS major version, as read at start-up.
  uint8_t dos_major() const { return dos_major_; }

 private:
  struct HookEntry {
    uint8_t priority;
    std::string name;
    Hook hook;
  };
  uint16_t block_paras(uint16_t seg) const;
  bool block_used(uint16_t seg) const;
  void write_header(uint16_t seg, uint16_t paras, bool used);

  pc::Bus& bus_;
  pc::ProgramImage image_;
  std::vector<HookEntry> startup_;
  std::vector<HookEntry> exit_;
  std::vector<Hook> atexit_;
  std::vector<std::string> hook_log_;
  bool finishing_ = false;
  uint16_t next_code_off_ = 0x0100;
  uint16_t next_data_off_ = 0x0010;
  uint16_t heap_start_ = 0;  // first heap paragraph
  uint16_t heap_top_ = 0;    // first paragraph past the heap in use
  uint8_t dos_major_ = 0;
};

}  // namespace rt
