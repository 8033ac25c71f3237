/*
 * Serves INT 67h calls by handing out pages of a private pool and copying them into and out of the
 * page frame. handle dispatches on AH, and the changes requested by map and by a restore go
 * through remap. Ownership is kept twice, in page_owner_ by pool page and in handles_ by logical
 * page, so allocate and deallocate must update both. mapped_ records what the frame shows and
 * decides where its bytes are written back.
 */
#include "pc/ems_driver.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr char kDeviceName[] = "EMMXXXX0";
constexpr uint8_t kUnmappedByte = 0xFF;
}  // namespace

EmsDriver::EmsDriver(Machine& machine)
    : machine_(machine),
      pool_(size_t{machine.config().ems_pages} * kPageBytes, 0),
      page_owner_(machine.config().ems_pages, kNoHandle) {
  Memory& mem = machine_.memory();
  // A character device header: no next driver, attribute 8000h, then the name at 0Ah.
  const FarPtr header{kDriverSeg, 0};
  mem.write32(header, 0xFFFFFFFF);
  mem.write16(header + 4, 0x8000);
  for (int i = 0; i < 8; ++i) mem.write8(header + (0x0A + i), static_cast<uint8_t>(kDeviceName[i]));
  const FarPtr entry{kDriverSeg, kEntryOff};
  machine_.define_routine(
      entry, [this](Regs& r) { handle(r); }, "ems_driver");
  // The vector has to point into the header's segment, since programs look for the device name at
  // offset 0Ah of that segment.
  machine_.set_vector(0x67, entry);
  // mapped_ starts out empty and remap skips unchanged entries, so the frame needs its unmapped
  // contents from here.
  mem.fill(FarPtr{kFrameSeg, 0}.linear(), kUnmappedByte, size_t{kPhysicalPages} * kPageBytes);
}

uint16_t EmsDriver::free_pages() const {
  return static_cast<uint16_t>(std::count(page_owner_.begin(), page_owner_.end(), kNoHandle));
}

// Results go to the other registers and the status replaces AH at the end. The call is traced
// before dispatch, so undefined functions are recorded as well.
void EmsDriver::handle(Regs& r) {
  const uint8_t function = r.ah();
  machine_.trace().record(trace_key::kEmsCalls, function);
  uint8_t status = ems_status::kOk;
  switch (function) {
    case 0x40:  // status
      break;
    case 0x41:  // page frame segment
      r.bx = kFrameSeg;
      break;
    case 0x42:  // unallocated and total pages
      r.bx = free_pages();
      r.dx = total_pages();
      break;
    case 0x43:  // allocate BX pages
      status = allocate(r.bx, r.dx);
      break;
    case 0x44:  // map logical page BX of handle DX at physical page AL
      status = map(r.al(), r.bx, r.dx);
      break;
    case 0x45:  // deallocate handle DX
      status = deallocate(r.dx);
      break;
    case 0x46:  // version
      r.set_al(kVersion);
      break;
    case 0x47: {  // save the page map under handle DX
      auto it = handles_.find(r.dx);
      if (it == handles_.end()) {
        status = ems_status::kInvalidHandle;
      } else if (it->second.map_saved) {
        status = ems_status::kMapAlreadySaved;
      } else {
        // Each handle holds one saved map, and saving leaves the current mapping unchanged. Until
        // it is restored, deallocate refuses the handle.
        it->second.map_saved = true;
        it->second.saved = mapped_;
      }
      break;
    }
    case 0x48: {  // restore the page map saved under handle DX
      auto it = handles_.find(r.dx);
      if (it == handles_.end()) {
        status = ems_status::kInvalidHandle;
      } else if (!it->second.map_saved) {
        status = ems_status::kNoSavedMap;
      } else {
        // A restore uses up the saved map; a second one without a new save returns kNoSavedMap.
        it->second.map_saved = false;
        remap(it->second.saved);
      }
      break;
    }
    default:
      status = ems_status::kUndefinedFunction;
      break;
  }
  r.set_ah(status);
}

// Picks the lowest unused handle number, so freed numbers are reused. All checks come before any
// page is claimed, so a failure changes nothing and leaves handle_out alone.
uint8_t EmsDriver::allocate(uint16_t pages, uint16_t& handle_out) {
  if (pages == 0) return ems_status::kZeroPages;
  if (pages > total_pages()) return ems_status::kMoreThanTotal;
  if (pages > free_pages()) return ems_status::kMoreThanFree;
  uint16_t number = 1;
  while (number <= kHandleLimit && handles_.count(number)) ++number;
  if (number > kHandleLimit) return ems_status::kNoMoreHandles;
  Handle h;
  // The pages need not be adjacent: if pool page 1 is taken, a request for two yields 0 and 2,
  // which become logical pages 0 and 1.
  for (uint16_t i = 0; i < total_pages() && h.pages.size() < pages; ++i) {
    if (page_owner_[i] != kNoHandle) continue;
    page_owner_[i] = number;
    h.pages.push_back(i);
  }
  // A new page starts cleared, whoever had it before.
  for (uint16_t page : h.pages) std::memset(pool_.data() + size_t{page} * kPageBytes, 0, kPageBytes);
  handles_.emplace(number, std::move(h));
  handle_out = number;
  return ems_status::kOk;
}

uint8_t EmsDriver::map(uint8_t physical, uint16_t logical, uint16_t handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return ems_status::kInvalidHandle;
  if (physical >= kPhysicalPages) return ems_status::kPhysicalPageRange;
  if (logical >= it->second.pages.size()) return ems_status::kLogicalPageRange;
  // The change is made in a copy, because remap still needs the old mapped_ to write the frame
  // back.
  PageMap next = mapped_;
  next[physical] = Mapping{handle, logical};
  remap(next);
  return ems_status::kOk;
}

uint8_t EmsDriver::deallocate(uint16_t handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return ems_status::kInvalidHandle;
  if (it->second.map_saved) return ems_status::kMappingContextError;
  // Ownership and frame mappings are cleared together. A mapping left behind could later write
  // frame bytes into the pages of a new handle with the same number.
  for (uint16_t page : it->second.pages) page_owner_[page] = kNoHandle;
  // Its pages vanish from the frame; the frame keeps showing their last bytes.
  for (Mapping& m : mapped_)
    if (m.handle == handle) m = Mapping{};
  handles_.erase(it);
  return ems_status::kOk;
}

void EmsDriver::remap(const PageMap& next) {
  // Every mapped page is written back before any is loaded. If a logical page moves from physical
  // page 0 to 1, the copy into 1 then includes what was written through 0.
  for (uint8_t k = 0; k < kPhysicalPages; ++k)
    if (uint8_t* page = pool_page(mapped_[k])) std::memcpy(page, frame_page(k), kPageBytes);
  for (uint8_t k = 0; k < kPhysicalPages; ++k) {
    Mapping m = next[k];
    // A saved map may name a handle that has been freed since: nothing is mapped then.
    uint8_t* page = pool_page(m);
    if (!page) m = Mapping{};
    // An unchanged entry already shows the right bytes.
    if (m == mapped_[k]) continue;
    if (page) std::memcpy(frame_page(k), page, kPageBytes);
    else std::memset(frame_page(k), kUnmappedByte, kPageBytes);
    mapped_[k] = m;
  }
}

// Physical page 2 lies at E0000h + 2 * 4000h = E8000h.
uint8_t* EmsDriver::frame_page(uint8_t physical) {
  return machine_.memory().host(FarPtr{kFrameSeg, 0}.linear() + uint32_t{physical} * kPageBytes, kPageBytes);
}

// Returns null for an empty mapping, an unknown handle or a logical page beyond the handle's
// count; remap treats these as unmapped. With pages 0 and 2 owned, logical page 1 is at pool
// offset 8000h.
uint8_t* EmsDriver::pool_page(const Mapping& m) {
  if (m.handle == kNoHandle) return nullptr;
  auto it = handles_.find(m.handle);
  if (it == handles_.end() || m.logical >= it->second.pages.size()) return nullptr;
  return pool_.data() + size_t{it->second.pages[m.logical]} * kPageBytes;
}

}  // namespace pc
