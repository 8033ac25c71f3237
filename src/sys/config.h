// The configuration variables file ZOLKVAR.DAT: named 16-bit values held in memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace zolk {

struct Program;

void config_load(Program& p);
uint16_t config_get(Program& p, std::string_view name);
void config_set(Program& p, std::string_view name, uint16_t value);
// Address of the named variable's value field; ends the program when no record has the name.
pc::FarPtr config_find(Program& p, std::string_view name);

}  // namespace zolk
