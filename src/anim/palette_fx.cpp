/*
 * Changes colours over time by working on a palette in memory and sending it to the VGA DAC in
 * step with the vertical retrace. The fades scale the palette into one shared scratch block and
 * upload that, so the palette itself keeps its full brightness; only masking and cycling alter it.
 * The cycling countdown lives in the program's state and so carries on from one effect to the
 * next.
 */
#include "anim/palette_fx.h"

#include "app/program.h"
#include "rt/runtime.h"

namespace zolk {

namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint16_t kPaletteBytes = 768;
constexpr uint8_t kFirstCycled = kFirstCycledEntry;
constexpr uint16_t kCycledBytes = kCycledEntries * 3;
constexpr uint16_t kCyclePeriod = 10;
constexpr uint16_t kCyclingStepRetraces = 7;

pc::FarPtr scratch(Program& p) {
  if (p.palette_fx.fade_scratch.is_null()) p.palette_fx.fade_scratch = p.rt.static_alloc(kFadeScratchBytes);
  return p.palette_fx.fade_scratch;
}

// The fades ignore the two top bits of every byte, and keep them cleared in the palette.
void mask_palette(Program& p, pc::FarPtr palette) {
  for (uint16_t i = 0; i < kPaletteBytes; ++i)
    p.mem().write8(palette + i, static_cast<uint8_t>(p.mem().read8(palette + i) & 0x3F));
}

// fade_scratch := palette scaled by s/63, truncating.
void scale_palette(Program& p, pc::FarPtr palette, uint16_t s) {
  const pc::FarPtr out = scratch(p);
  // With s = 31 a level of 40 becomes 1240 / 63 = 19; s = 63 gives each masked level back
  // unchanged.
  for (uint16_t i = 0; i < kPaletteBytes; ++i)
    p.mem().write8(out + i, static_cast<uint8_t>(s * p.mem().read8(palette + i) / 63));
}

void upload_scratch(Program& p) {
  const pc::FarPtr from = scratch(p);
  p.out8(kDacWriteIndex, 0);
  // The DAC steps to the next entry after three bytes, so one index write serves all 256.
  for (uint16_t i = 0; i < kPaletteBytes; ++i) p.out8(kDacData, p.mem().read8(from + i));
}

}  // namespace

void wait_retrace(Program& p) {
  while ((p.in8(kInputStatus) & kRetraceBit) != 0) {
  }
  while ((p.in8(kInputStatus) & kRetraceBit) == 0) {
  }
}

void cycle_palette(Program& p, pc::FarPtr palette) {
  PaletteFxState& fx = p.palette_fx;
  if (fx.cycling_enabled == 0) return;
  // The countdown starts at 1, so the first enabled call rotates, and after it each tenth.
  if (--fx.cycle_countdown != 0) return;
  fx.cycle_countdown = kCyclePeriod;
  for (uint16_t group = kFirstCycled; group < kFirstCycled + 9; group = static_cast<uint16_t>(group + 3)) {
    const pc::FarPtr e = palette + group * 3;
    uint8_t old[9];
    for (int i = 0; i < 9; ++i) old[i] = p.mem().read8(e + i);
    for (int c = 0; c < 3; ++c) {
      p.mem().write8(e + c, old[6 + c]);      // third into the first place
      p.mem().write8(e + 3 + c, old[c]);      // first into the second
      p.mem().write8(e + 6 + c, old[3 + c]);  // second into the third
    }
  }
}

void show_cycled_entries(Program& p, pc::FarPtr palette) {
  const PaletteFxState& fx = p.palette_fx;
  // The countdown equals the full period only between a rotation and the next cycle_palette call,
  // so this has to run in between.
  if (fx.cycling_enabled == 0 || fx.cycle_countdown != kCyclePeriod) return;
  p.out8(kDacWriteIndex, kFirstCycled);
  const pc::FarPtr from = palette + kFirstCycled * 3;
  for (uint16_t i = 0; i < kCycledBytes; ++i) p.out8(kDacData, p.mem().read8(from + i));
}

void fade_in(Program& p, pc::FarPtr palette) {
  mask_palette(p, palette);
  for (uint16_t s = 1; s <= 63; s = static_cast<uint16_t>(s + 2)) {
    scale_palette(p, palette, s);
    wait_retrace(p);
    upload_scratch(p);
  }
}

void fade_in_cycling(Program& p, pc::FarPtr palette) {
  mask_palette(p, palette);
  for (uint16_t s = 1; s <= 63; s = static_cast<uint16_t>(s + 2)) {
    // Only the seventh scaled copy is uploaded, so a rotation made meanwhile shows at the end of
    // the step; the whole fade takes 32 x 7 = 224 retraces.
    for (uint16_t k = 0; k < kCyclingStepRetraces; ++k) {
      cycle_palette(p, palette);
      scale_palette(p, palette, s);
      wait_retrace(p);
    }
    upload_scratch(p);
  }
}

void fade_out(Program& p, pc::FarPtr palette) {
  mask_palette(p, palette);
  // A signed s lets the loop end at -1, where an unsigned one would wrap. The last step, s = 1,
  // leaves a level of 63 at 1 and turns lower ones to 0.
  for (int s = 63; s >= 1; s -= 2) {
    cycle_palette(p, palette);
    scale_palette(p, palette, static_cast<uint16_t>(s));
    wait_retrace(p);
    upload_scratch(p);
  }
}

}  // namespace zolk
