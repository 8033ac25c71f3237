// The FM chip's synthesis core: Nuked OPL3 (from Debian's adplug source package), with a sample
// loop of our own that skips the work of operators whose state provably cannot change the
// output. Its output is bit-identical to Nuked's own OPL3_GenerateStream, which is kept beside
// it for comparison (tests, benchmarks). C, so that it can be compiled with the core itself.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OplCore OplCore;

// A chip after reset, its output resampled from the chip's 49 716 Hz to `rate_hz`. NULL when out
// of memory.
OplCore* opl_core_create(uint32_t rate_hz);
void opl_core_destroy(OplCore* core);

// Register write (bit 8 selects the second bank), taking effect two chip samples after the one
// before, as Nuked's buffered writes do.
void opl_core_write(OplCore* core, uint16_t reg, uint8_t value);

// `frames` interleaved stereo frames at the output rate.
void opl_core_render(OplCore* core, int16_t* stereo, uint32_t frames);
// The same through Nuked's own sample loop, every operator every sample.
void opl_core_render_stock(OplCore* core, int16_t* stereo, uint32_t frames);

// Operators whose work is skipped at the moment (bit n: slot n), for tests.
uint64_t opl_core_frozen_slots(const OplCore* core);

#ifdef __cplusplus
}
#endif
