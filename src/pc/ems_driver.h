// The expanded memory manager on INT 67h (LIM EMS 3.2): a device header with the name
// "EMMXXXX0" at offset 0Ah of the vector's segment, a 64 KiB page frame of four physical
// pages in the upper memory area, and MachineConfig::ems_pages logical pages of 16 KiB.
//
// Mapping is done by copying: the frame is ordinary memory, and on every change of the
// mapping the frame's mapped pages are written back to their logical pages before the newly
// mapped ones are copied in. What the program wrote through the frame is therefore kept.
// Physical pages with nothing mapped read FFh.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "pc/device.h"
#include "pc/regs.h"

namespace pc {

class Machine;

namespace trace_key {
inline constexpr std::string_view kEmsCalls = "int67_calls";  // AH of every INT 67h call
}  // namespace trace_key

namespace ems_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kInvalidHandle = 0x83;
inline constexpr uint8_t kUndefinedFunction = 0x84;
inline constexpr uint8_t kNoMoreHandles = 0x85;
inline constexpr uint8_t kMappingContextError = 0x86;  // deallocating a handle with a saved map
inline constexpr uint8_t kMoreThanTotal = 0x87;
inline constexpr uint8_t kMoreThanFree = 0x88;
inline constexpr uint8_t kZeroPages = 0x89;
inline constexpr uint8_t kLogicalPageRange = 0x8A;
inline constexpr uint8_t kPhysicalPageRange = 0x8B;
inline constexpr uint8_t kMapAlreadySaved = 0x8D;
inline constexpr uint8_t kNoSavedMap = 0x8E;
}  // namespace ems_status

class EmsDriver final : public Device {
 public:
  static constexpr uint16_t kDriverSeg = 0xD000;  // device header and entry point
  static constexpr uint16_t kEntryOff = 0x0040;
  static constexpr uint16_t kFrameSeg = 0xE000;
  static constexpr uint8_t kPhysicalPages = 4;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr uint16_t kHandleLimit = 255;  // handles 1..255
  static constexpr uint8_t kVersion = 0x32;      // 3.2, BCD

  explicit EmsDriver(Machine& machine);

  uint16_t total_pages() const { return static_cast<uint16_t>(page_owner_.size()); }
  uint16_t free_pages() const;
  size_t open_handles() const { return handles_.size(); }

 private:
  static constexpr uint16_t kNoHandle = 0;
  struct Mapping {
    uint16_t handle = kNoHandle;  // kNoHandle: nothing mapped
    uint16_t logical = 0;
    bool operator==(const Mapping&) const = default;
  };
  using PageMap = std::array<Mapping, kPhysicalPages>;
  struct Handle {
    std::vector<uint16_t> pages;  // pool page of each logical page
    bool map_saved = false;
    PageMap saved;
  };

  void handle(Regs& regs);
  uint8_t allocate(uint16_t pages, uint16_t& handle_out);
  uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle);
  uint8_t deallocate(uint16_t handle);
  // Writes the frame back, then shows `next` in it.
  void remap(const PageMap& next);
  uint8_t* frame_page(uint8_t physical);
  uint8_t* pool_page(const Mapping& m);

  Machine& machine_;
  std::vector<uint8_t> pool_;         // every logical page, kPageBytes each
  std::vector<uint16_t> page_owner_;  // handle owning each pool page, kNoHandle when free
  std::map<uint16_t, Handle> handles_;
  PageMap mapped_{};
};

}  // namespace pc
