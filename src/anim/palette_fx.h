// Palette effects: the retrace wait that paces everything, colour cycling of DAC entries
// 246..254 in three groups of three, and the fades. All work on a Palette in memory and write
// the DAC through its ports.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace zolk {

struct Program;

inline constexpr uint16_t kFadeScratchBytes = 768;
// The cycling entries: 246..254.
inline constexpr uint8_t kFirstCycledEntry = 246;
inline constexpr int kCycledEntries = 9;

// Returns at the start of the next vertical retrace (leaving one that is under way first).
void wait_retrace(Program& p);
// Every tenth call while cycling is enabled: turns each group of cycling entries one entry
// up in the palette (the group's last colour wraps to its first place).
void cycle_palette(Program& p, pc::FarPtr palette);
// Right after a rotation: uploads entries 246..254 of the palette to the DAC.
void show_cycled_entries(Program& p, pc::FarPtr palette);
// 32 steps from black to the palette, one retrace each.
void fade_in(Program& p, pc::FarPtr palette);
// The same 32 steps, seven retraces each, cycling colours meanwhile.
void fade_in_cycling(Program& p, pc::FarPtr palette);
// 32 steps from the palette down to 1/63 of it, one retrace each, cycling colours meanwhile.
void fade_out(Program& p, pc::FarPtr palette);

}  // namespace zolk
