// Animation files and their players.
//
// An AniFile is loaded whole into one block: a table of N 32-bit offsets from the file's
// start, the 768-byte Palette at entry 0 (= 4 N), then the frames, one PkscImage each, at
// entries 1 .. N-2; the last entry is not a frame. Every frame is drawn unscaled at (0, 32)
// into video memory over what the screen shows. The players pace themselves by retraces and
// poll the keyboard after every frame; a key other than 'm' or 'M' abandons them (skip.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr uint16_t kFrameY = 32;  // top row of every animation frame
inline constexpr uint32_t kAnimHeadBytes = 50000;

// The table's entry count N: the low 16 bits of entry 0, divided by 4.
uint16_t ani_entry_count(const Program& p, pc::FarPtr anim);
// The animation's Palette inside the block.
pc::FarPtr ani_palette(const Program& p, pc::FarPtr anim);
// Frame k at the block's start plus the full 32-bit entry k (frames may lie past 64 KB).
pc::FarPtr ani_frame(const Program& p, pc::FarPtr anim, uint16_t k);
// Frame k by the low 16 bits of its entry, as the title screen and the credits address it.
pc::FarPtr ani_frame_near(const Program& p, pc::FarPtr anim, uint16_t k);

// A new 50000-byte block holding the file's first 50000 bytes (fatal when the file is
// missing or memory is short).
pc::FarPtr load_anim(Program& p, pc::FarPtr path);
// load_file of a whole AniFile.
pc::FarPtr load_anim_file(Program& p, pc::FarPtr path);
// The fades and the colour cycling change an animation's palette in place, so a damaged file
// whose palette would lie past the end of its block ends the program as damaged instead.
void check_anim_palette(Program& p, pc::FarPtr anim, pc::FarPtr path);
// All DAC entries black, then frame 1 drawn; the caller fades the palette in.
void show_first_frame(Program& p, pc::FarPtr anim);
void play_anim_cycling(Program& p, pc::FarPtr anim, uint16_t retraces_per_frame, uint16_t fade_first);
void play_anim(Program& p, pc::FarPtr anim, int16_t retraces_per_frame, uint16_t set_palette_first);
void play_anim_paced(Program& p, pc::FarPtr anim);

// Shared by the title sequence: all 256 DAC entries to black, one index at a time.
void dac_all_black(Program& p);

}  // namespace zolk
