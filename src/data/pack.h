// The resource pack's directory and name lookup. pack_open loads the directory once, into
// four pages of expanded memory (the EMS form) or into heap tables with the name blocks left
// in the file (the conventional form); pack_resolve then answers for the file layer whether
// the pack holds a path, and leaves the pack file at the member's data.
//
// A damaged pack may state tables larger than it holds: every table is bounded by the bytes
// actually read into it, and a lookup that would step past one finds nothing, so the file is
// taken loose. Files: pack.cpp (open, resolve, EMS glue), pack_load.cpp (the two loaders),
// pack_lookup.cpp (dir_lookup, find_pstring, the block scans).
#pragma once

#include <cstdint>
#include <string_view>

#include "data/pack_state.h"
#include "pc/memory.h"

namespace zolk {

struct Program;

// The lookups of the two forms (a PackLookup each; lookup_none is in data/pack_state.h).
int32_t lookup_ems(Program& p, pc::FarPtr path, pc::FarPtr out);
int32_t lookup_conv(Program& p, pc::FarPtr path, pc::FarPtr out);

inline constexpr uint16_t kPackPathMaxChars = 58;
inline constexpr uint16_t kPackFullPathMaxChars = 78;
inline constexpr uint16_t kNameWindowBytes = 1024;
inline constexpr uint16_t kNameWindowStep = 1000;  // bytes consumed before the window moves
inline constexpr uint16_t kNameAreaBytes = 40000;
inline constexpr uint16_t kPackEmsPages = 4;

// 1 if a directory was loaded, 0 otherwise.
int pack_open(Program& p, std::string_view base);
// 1 loaded, 0 no EMS pages to be had, -1 not a pack.
int pack_load_ems(Program& p);
// 1 loaded, -1 not a pack (or the heap cannot hold its tables).
int pack_load_conv(Program& p);
// File offset of the member's first data byte, or -1; writes the member's length to out and
// leaves the pack file at the data. Paths of more than 58 characters are never in the pack.
int32_t pack_resolve(Program& p, pc::FarPtr path, pc::FarPtr out);
// Directory-path number of path, or -1; ext_out receives the extension number, or -1.
int32_t dir_lookup(Program& p, pc::FarPtr path, int16_t& ext_out);
// Index of the first of `table.count` PStrings equal to key, or -1 (also when the next
// PString would lie past the table's bytes).
int32_t find_pstring(Program& p, pc::FarPtr key, const PackTable& table);
void pack_map_ems(Program& p);
void pack_release_ems(Program& p);

// Allocates the work buffers once.
void pack_buffers(Program& p);

}  // namespace zolk
