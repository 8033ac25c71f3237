// The resource pack's directory and name lookup.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace zolk {

struct Program;

enum class PackLookup { kNone, kEms, kConv };

struct PackState {
  PackLookup pack_lookup = PackLookup::kNone;
  uint16_t pack_handle = 0;
  // The handle the file layer treats as the open pack member: 0 until a directory is loaded.
  uint16_t member_handle = 0;
  pc::FarPtr resolve_buffer;  // the file layer's 4-byte length buffer
};

// 1 if a directory was loaded, 0 otherwise.
int pack_open(Program& p, std::string_view base);
// File offset of the member's first data byte, or -1; writes the member's length to out.
int32_t pack_resolve(Program& p, pc::FarPtr path, pc::FarPtr out);

}  // namespace zolk
