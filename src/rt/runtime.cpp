/*
 * Manages the program's memory map and its end. Routine addresses and static data are handed out
 * upwards from fixed areas of the image and are not given back; the paragraphs from the image's
 * end to end_seg form the far heap. Heap blocks lie end to end, each header holding the distance
 * to the next, so the chain can be walked only forwards from heap_start_ to heap_top_. exit()
 * throws to the program's entry, and finish() then runs the registered routines.
 */
#include "rt/runtime.h"

#include <algorithm>
#include <stdexcept>

namespace rt {

namespace {
// Block headers are compared with this value alone, so a block with another mark counts as free.
constexpr uint16_t kUsed = 0x5AA5;  // header mark of a block in use
constexpr uint16_t kFree = 0x0000;
}  // namespace

Runtime::Runtime(pc::Bus& bus, const pc::ProgramImage& image) : bus_(bus), image_(image) {
  heap_start_ = static_cast<uint16_t>(image_.load_seg + kImageParas);
  heap_top_ = heap_start_;
  // At least one paragraph must remain for the heap.
  if (image_.end_seg <= heap_start_) throw std::runtime_error("program image does not fit");
  pc::Regs r;
  r.ax = 0x3000;
  bus_.intr(0x21, r);
  dos_major_ = r.al();
}

std::vector<std::string> Runtime::args() const {
  const pc::Memory& m = bus_.memory();
  pc::FarPtr tail{image_.psp_seg, 0x80};
  uint8_t len = m.read8(tail);
  std::vector<std::string> out;
  std::string cur;
  // The tail's text starts at 81h, so 127 characters reach exactly to the end of the 256-byte PSP.
  for (int i = 0; i < len && i < 127; ++i) {
    char c = static_cast<char>(m.read8(tail + 1 + i));
    if (c == '\r') break;
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void Runtime::add_startup_hook(uint8_t priority, std::string name, Hook hook) {
  startup_.push_back({priority, std::move(name), std::move(hook)});
}

void Runtime::add_exit_hook(uint8_t priority, std::string name, Hook hook) {
  exit_.push_back({priority, std::move(name), std::move(hook)});
}

void Runtime::run_startup_hooks() {
  // Sorting a copy keeps the registration list intact, and a hook added while these run does not
  // disturb the loop. Lower priorities run first; the stable sort keeps equal ones in order of
  // registration.
  std::vector<HookEntry> order = startup_;
  std::stable_sort(order.begin(), order.end(),
                   [](const HookEntry& a, const HookEntry& b) { return a.priority < b.priority; });
  for (auto& h : order) {
    hook_log_.push_back("startup:" + h.name);
    h.hook();
  }
}

int Runtime::finish(int code) {
  // A repeated call returns its code without running anything again.
  if (finishing_) return code;
  finishing_ = true;
  // A routine that ends the program again from here only changes the exit code.
  auto run = [&code](const Hook& hook) {
    try {
      hook();
    } catch (const ProgramExit& e) {
      code = e.code;
    }
  };
  while (!atexit_.empty()) {
    // The routine is taken off the list before it runs, so one that registers another leaves the
    // loop a valid list, and the new routine runs next.
    Hook h = std::move(atexit_.back());
    atexit_.pop_back();
    run(h);
  }
  std::vector<HookEntry> order = exit_;
  std::stable_sort(order.begin(), order.end(),
                   [](const HookEntry& a, const HookEntry& b) { return a.priority > b.priority; });
  for (auto& h : order) {
    hook_log_.push_back("exit:" + h.name);
    run(h.hook);
  }
  return code;
}

pc::FarPtr Runtime::define_routine(pc::Routine routine, const std::string& name) {
  // Addresses are 16 bytes apart from offset 0100h up to 0FF0h, which gives room for 240 routines.
  if (next_code_off_ >= kCodeParas * 16) throw std::logic_error("code segment full");
  pc::FarPtr addr{code_seg(), next_code_off_};
  next_code_off_ = static_cast<uint16_t>(next_code_off_ + 16);
  bus_.define_routine(addr, std::move(routine), name);
  return addr;
}

pc::FarPtr Runtime::static_alloc(uint16_t size_bytes) {
  // Rounds up to an even offset, 13h to 14h for example. The sum is kept in 32 bits so that a
  // large request cannot wrap past the limit check.
  uint32_t off = (next_data_off_ + 1u) & ~1u;
  if (off + size_bytes > kDataParas * 16u) throw std::logic_error("data segment full");
  next_data_off_ = static_cast<uint16_t>(off + size_bytes);
  mem().fill(pc::FarPtr{data_seg(), static_cast<uint16_t>(off)}.linear(), 0, size_bytes);
  return {data_seg(), static_cast<uint16_t>(off)};
}

// Heap block header (at seg:0000): word paragraphs of the block, word mark (used/free).
uint16_t Runtime::block_paras(uint16_t seg) const { return bus_.memory().read16(pc::FarPtr{seg, 0}); }
bool Runtime::block_used(uint16_t seg) const { return bus_.memory().read16(pc::FarPtr{seg, 2}) == kUsed; }
void Runtime::write_header(uint16_t seg, uint16_t paras, bool used) {
  bus_.memory().write16(pc::FarPtr{seg, 0}, paras);
  bus_.memory().write16(pc::FarPtr{seg, 2}, used ? kUsed : kFree);
}

pc::FarPtr Runtime::farmalloc(uint32_t size_bytes) {
  if (size_bytes == 0) return {};
  // Adds the 4 header bytes and rounds up to paragraphs: 12 bytes fit in one, 13 need two. The
  // 64-bit sum cannot wrap for sizes near 4 GiB.
  uint64_t paras64 = (uint64_t{size_bytes} + 4 + 15) / 16;
  if (paras64 > 0xFFFF) return {};
  auto paras = static_cast<uint16_t>(paras64);
  // First fit among freed blocks, merging neighbours that are free.
  for (uint16_t seg = heap_start_; seg < heap_top_; seg = static_cast<uint16_t>(seg + block_paras(seg))) {
    if (block_paras(seg) == 0) break;  // a damaged header ends the walk instead of stalling it
    if (block_used(seg)) continue;
    uint16_t size = block_paras(seg);
    while (seg + size < heap_top_ && !block_used(static_cast<uint16_t>(seg + size)))
      size = static_cast<uint16_t>(size + block_paras(static_cast<uint16_t>(seg + size)));
    // The merged size is stored even if it is still too small, so later walks find one block here.
    write_header(seg, size, false);
    if (size >= paras) {
      // The rest needs its own header, or the walk would lose the chain after the shortened block.
      // A request for 3 paragraphs from a block of 5 leaves a free block of 2 at seg + 3.
      if (size > paras)
        write_header(static_cast<uint16_t>(seg + paras), static_cast<uint16_t>(size - paras), false);
      write_header(seg, paras, true);
      return {seg, 4};
    }
  }
  // Otherwise from the top of the heap.
  if (uint32_t{heap_top_} + paras > image_.end_seg) return {};
  uint16_t seg = heap_top_;
  heap_top_ = static_cast<uint16_t>(heap_top_ + paras);
  write_header(seg, paras, true);
  return {seg, 4};
}

void Runtime::farfree(pc::FarPtr block) {
  if (block.is_null()) return;
  uint16_t seg = block.seg;
  // A block that was just freed is either marked free or lies above heap_top_, so freeing it twice
  // in a row changes nothing.
  if (seg < heap_start_ || seg >= heap_top_ || !block_used(seg)) return;
  write_header(seg, block_paras(seg), false);
  // Give free blocks at the top back to the free space above the heap.
  bool shrunk = true;
  // Lowering the top can expose another free block, hence the repeated walk. With A used, B free
  // and C just freed, the first pass drops C, the second drops B, and the third finds A in use and
  // stops.
  while (shrunk) {
    shrunk = false;
    for (uint16_t s = heap_start_; s < heap_top_; s = static_cast<uint16_t>(s + block_paras(s))) {
      if (block_paras(s) == 0) break;
      if (!block_used(s) && s + block_paras(s) >= heap_top_) {
        heap_top_ = s;
        shrunk = true;
        break;
      }
    }
  }
}

uint32_t Runtime::farblock_bytes(pc::FarPtr block) const {
  if (block.is_null()) return 0;
  // The offset takes off the header: a block of 2 paragraphs at offset 4 has 28 usable bytes.
  return uint32_t{block_paras(block.seg)} * 16 - block.off;
}

uint32_t Runtime::farcoreleft() const {
  // Free blocks below heap_top_ are not counted, though farmalloc may still reuse them.
  uint32_t paras = image_.end_seg > heap_top_ ? uint32_t{image_.end_seg} - heap_top_ : 0;
  uint32_t bytes = paras * 16;
  return bytes >= 16 ? ((bytes - 16) & ~15u) : 0;
}

}  // namespace rt
