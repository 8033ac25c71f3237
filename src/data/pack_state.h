// State of the resource pack (data/pack.h), a member of Program: the directory as loaded, the
// lookup in force and the work buffers.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// A lookup operation: path is a normalised PString (backslashes, lower case); out receives
// the member's 24-bit length as a 32-bit number. Result: file offset of the member's first
// data byte, or -1.
using PackLookup = int32_t (*)(Program& p, pc::FarPtr path, pc::FarPtr out);

// The lookup before any directory is loaded: finds nothing.
int32_t lookup_none(Program& p, pc::FarPtr path, pc::FarPtr out);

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

}  // namespace zolk
