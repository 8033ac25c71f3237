/*
 * Steps the volume setting and scales samples by its square in integer arithmetic.
 */
#include "host/sdl/volume.h"

#include <algorithm>

namespace host::sdl {

int stepped_volume(int percent, int steps) {
  return std::clamp(percent + steps * kVolumeStep, 0, kVolumeMax);
}

void apply_volume(int16_t* samples, size_t count, int percent) {
  percent = std::clamp(percent, 0, kVolumeMax);
  if (percent == kVolumeMax) return;
  // At 50 the gain is 2500, so 8000 becomes 2000; products fit 32 bits.
  const int32_t gain = percent * percent;  // of 10000
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(samples[i] * gain / (kVolumeMax * kVolumeMax));
}

}  // namespace host::sdl
