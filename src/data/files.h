// The file layer: open, read, seek, measure and close a file, serving a member of the
// resource pack as if it were a file of its own, else the loose file through DOS.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

int16_t res_open(Program& p, pc::FarPtr path, uint8_t mode);
int32_t res_read(Program& p, uint16_t handle, pc::FarPtr buf, uint16_t count);
int32_t res_seek(Program& p, uint16_t handle, int32_t offset, uint8_t origin);
int32_t res_length(Program& p, uint16_t handle);
int16_t res_close(Program& p, uint16_t handle);

}  // namespace zolk
