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

#include "pc/memory.h"

namespace zolk {

struct Program;

// A lookup operation: path is a normalised PString (backslashes, lower case); out receives
// the member's 24-bit length as a 32-bit number. Result: file offset of the member's first
// data byte, or -1.
using PackLookup = int32_t (*)(Program& p, pc::FarPtr path, pc::FarPtr out);

int32_t lookup_none(Program& p, pc::FarPtr path, pc::FarPtr out);
int32_t lookup_ems(Program& p, pc::FarPtr path, pc::FarPtr out);
int32_t lookup_conv(Program& p, pc::FarPtr path, pc::FarPtr out);

// A table of the directory as held in memory: where it starts (past its count word for the
// PString tables), its stated count, and how many of its bytes were actually read.
struct PackTable {
  pc::FarPtr at;
  uint16_t count = 0;
  uint32_t size_bytes = 0;
};

// Work buffers in the program's data segment (allocated together at first need).
struct PackBuffers {
  pc::FarPtr io;                 // 12 bytes: header, count words
  pc::FarPtr path;               // 60: the normalised path (at most 58 characters)
  pc::FarPtr full;               // 80: its full path (at most 78 characters)
  pc::FarPtr cwd;                // 80: drive, colon, backslash and the current directory
  pc::FarPtr dir, name, ext;     // 68, 9, 5: the split full path
  pc::FarPtr rest, cname, cext;  // 68, 9, 5: one directory component split off
  pc::FarPtr acc;                // 256: the directory numbers found so far
  pc::FarPtr number;             // 2: one directory number as a PString
  pc::FarPtr key;                // 10: name and extension number
  pc::FarPtr cur, prev;          // 256 each: expanded names of the block scan
  pc::FarPtr prefix;             // 10: the part of prev a compressed entry takes over
};

struct PackState {
  PackLookup pack_lookup = lookup_none;
  pc::FarPtr pack_name;
  uint16_t pack_handle = 0;
  // The handle the file layer treats as the open pack member: 0 until a directory is loaded.
  uint16_t member_handle = 0;
  uint32_t pack_dir_offset = 0;  // D (conventional form)
  uint16_t pack_ems_handle = 0;
  PackTable extensions;       // NE entries of 3 bytes
  PackTable dir_names;        // ND PStrings
  PackTable dir_paths;        // NP PStrings
  PackTable dir_blocks;       // 4-byte entries; count unused (NP)
  PackTable name_area;        // EMS form: the bytes after the block table; count unused
  pc::FarPtr name_window;     // 1024 bytes (conventional form)
  pc::FarPtr resolve_buffer;  // the file layer's 4-byte length buffer
  PackBuffers buf;
};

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
