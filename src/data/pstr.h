// Length-prefixed strings (PStrings) and paths, the toolkit the pack lookup is written in.
// A PString is one length byte L (0..255) followed by L characters, no terminator. Positions
// count from 1. Every string is addressed by a far pointer into the PC's memory and the
// caller provides every destination.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

// Maximum lengths of the parts of a split path; destinations need one byte more.
inline constexpr uint8_t kSplitDirMaxChars = 67;
inline constexpr uint8_t kSplitNameMaxChars = 8;
inline constexpr uint8_t kSplitExtMaxChars = 4;  // the dot included

pc::FarPtr pstr_assign(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest);
// dest := the characters of the NUL-terminated src (at most 255 are taken); the NUL is copied
// too, so dest receives L + 2 bytes.
pc::FarPtr pstr_from_cstr(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest);
pc::FarPtr pstr_to_cstr(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest);
// dest := up to count characters of src from position index.
pc::FarPtr pstr_substr(pc::Memory& m, pc::FarPtr src, uint8_t index, uint8_t count, pc::FarPtr dest);
// Removes up to count characters of s from position index, in place.
pc::FarPtr pstr_delete(pc::Memory& m, pc::FarPtr s, uint8_t index, uint8_t count);
// Inserts the characters of src into dest before position index (appends when index is past
// the end), in place. The two lengths must add up to at most 255.
pc::FarPtr pstr_insert(pc::Memory& m, pc::FarPtr src, pc::FarPtr dest, uint8_t index);
// 0 if equal, otherwise -1 or 1 (characters compared as signed bytes, then the lengths).
int pstr_compare(const pc::Memory& m, pc::FarPtr a, pc::FarPtr b);
// Splits at the last backslash or colon into dir (<= 67 characters, separator kept), name
// (<= 8, up to the first dot) and ext (<= 4, from that dot on). Buffers of 68, 9 and 5 bytes.
void pstr_split_path(pc::Memory& m, pc::FarPtr path, pc::FarPtr dir, pc::FarPtr name, pc::FarPtr ext);

// dest := the canonical directory of src (DOS function 60h) followed by src's last component
// as src spells it. dest holds dest_size_bytes (at least 128). When DOS cannot canonicalise src,
// or the result does not fit, dest is left empty and the result is a null pointer.
pc::FarPtr full_path(Program& p, pc::FarPtr src, pc::FarPtr dest, uint16_t dest_size_bytes = 128);
// full_path on PStrings, through two 256-byte work buffers. dest holds dest_size_bytes; when
// the full path cannot be made or its PString (with the NUL pstr_from_cstr adds) does not fit,
// dest is left empty and the result is a null pointer.
pc::FarPtr pstr_full_path(Program& p, pc::FarPtr src, pc::FarPtr dest, uint16_t dest_size_bytes = 256);

}  // namespace zolk
