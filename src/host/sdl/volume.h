// The window's volume: 0..100 %, in steps of 10 from the keys. The gain follows the square
// of the setting, so that each step sounds about as large as the one before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::sdl {

inline constexpr int kVolumeMax = 100;
inline constexpr int kVolumeStep = 10;

// `percent` moved by `steps` keys (negative: down), kept within 0..100.
int stepped_volume(int percent, int steps);

// Scales `count` samples in place to the volume `percent`; 100 leaves them as they are.
void apply_volume(int16_t* samples, size_t count, int percent);

}  // namespace host::sdl
