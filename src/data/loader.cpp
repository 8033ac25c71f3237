/*
 * Loads whole files into memory, mostly into blocks that begin on a paragraph boundary. The
 * loaders open and measure a file through the file layer, allocate, read and close. Two of them
 * treat a failure to open or allocate as fatal, while load_file_heap reports it and leaves a plain
 * heap block in the program's served-file state.
 */
#include "data/loader.h"

#include "app/program.h"
#include "data/files.h"
#include "rt/runtime.h"
#include "sys/fatal.h"

namespace zolk {

namespace {
constexpr uint16_t kPieceBytes = 0x8000;
constexpr uint16_t kPieceParas = 0x800;
}  // namespace

pc::FarPtr para_alloc(Program& p, uint32_t size_bytes) {
  // The sum is made in 64 bits so that a huge size is refused instead of wrapping to a small one.
  uint64_t request = uint64_t{size_bytes} + 16;
  if (request > 0xFFFFFFFFu) return {};
  pc::FarPtr heap_block = p.rt.farmalloc(static_cast<uint32_t>(request));
  if (heap_block.is_null()) return {};
  // Heap data at 2000:0004 gives 2001:0000, 12 bytes further on, which the 16 extra bytes cover.
  return {static_cast<uint16_t>(heap_block.seg + 1), 0};
}

pc::FarPtr para_alloc16(Program& p, uint16_t size_bytes) { return para_alloc(p, size_bytes); }

void para_free(Program& p, pc::FarPtr block) {
  if (block.is_null()) return;
  // Rebuilds the heap's own pointer, which relies on farmalloc returning offset 4.
  p.rt.farfree({static_cast<uint16_t>(block.seg - 1), 4});
}

uint32_t para_capacity(const Program& p, pc::FarPtr block) {
  if (block.is_null()) return 0;
  // The heap block's data starts 12 bytes before the ParaBlock's first byte.
  const uint32_t heap_bytes = p.rt.farblock_bytes({static_cast<uint16_t>(block.seg - 1), 4});
  return heap_bytes >= 12 ? heap_bytes - 12 : 0;
}

uint32_t read_large(Program& p, uint16_t handle, pc::FarPtr dest, int32_t length) {
  uint32_t total = 0;
  while (length > int32_t{kPieceBytes}) {
    int32_t n = res_read(p, handle, dest, kPieceBytes);
    total += static_cast<uint16_t>(n);
    if (n == -1) return 0xFFFF;
    if (n != kPieceBytes) return total;
    // Moving the segment by 0x800 paragraphs advances 32768 bytes with the offset unchanged; 70000
    // bytes go as 32768, 32768 and 4464.
    dest.seg = static_cast<uint16_t>(dest.seg + kPieceParas);
    length -= kPieceBytes;
  }
  int32_t n = res_read(p, handle, dest, static_cast<uint16_t>(length));
  if (n == -1) return 0xFFFF;
  return total + static_cast<uint16_t>(n);
}

pc::FarPtr load_file(Program& p, pc::FarPtr path) {
  int16_t h = res_open(p, path, 0);
  if (h == -1) fail_file_not_found(p, p.mem().read_cstr(path));
  auto handle = static_cast<uint16_t>(h);
  auto length = static_cast<uint32_t>(res_length(p, handle));
  // A failed length of -1 becomes 0xFFFFFFFF, which para_alloc refuses, so it ends in the
  // out-of-memory failure.
  pc::FarPtr block = para_alloc(p, length);
  if (block.is_null()) fail_out_of_memory(p, 0xFFFF);
  read_large(p, handle, block, static_cast<int32_t>(length));
  res_close(p, handle);
  return block;
}

pc::FarPtr load_file_small(Program& p, pc::FarPtr path) {
  int16_t h = res_open(p, path, 0);
  if (h == -1) fail_file_not_found(p, p.mem().read_cstr(path));
  auto handle = static_cast<uint16_t>(h);
  // The length is kept in 16 bits, so this suits files below 64 KiB.
  auto length = static_cast<uint16_t>(res_length(p, handle));
  pc::FarPtr block = para_alloc16(p, length);
  if (block.is_null()) fail_out_of_memory(p, length);
  res_read(p, handle, block, length);
  res_close(p, handle);
  return block;
}

int load_file_heap(Program& p, pc::FarPtr path) {
  int16_t h = res_open(p, path, 0);
  if (h == -1) return -1;
  auto handle = static_cast<uint16_t>(h);
  p.served.length = static_cast<uint16_t>(res_length(p, handle));
  p.served.data = p.rt.farmalloc(p.served.length);
  if (p.served.data.is_null()) {
    res_close(p, handle);
    return -1;
  }
  res_read(p, handle, p.served.data, p.served.length);
  res_close(p, handle);
  return 0;
}

}  // namespace zolk
