// Paragraph blocks and whole-file loading.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// A ParaBlock is identified by its segment; its data starts at offset 0.
pc::FarPtr para_alloc(Program& p, uint32_t size_bytes);
pc::FarPtr para_alloc16(Program& p, uint16_t size_bytes);
void para_free(Program& p, pc::FarPtr block);
// Bytes a ParaBlock can hold: what was asked for, rounded up within its heap block.
uint32_t para_capacity(const Program& p, pc::FarPtr block);
uint32_t read_large(Program& p, uint16_t handle, pc::FarPtr dest, int32_t length);
pc::FarPtr load_file(Program& p, pc::FarPtr path);
pc::FarPtr load_file_small(Program& p, pc::FarPtr path);
int load_file_heap(Program& p, pc::FarPtr path);

}  // namespace zolk
