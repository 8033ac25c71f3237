/*
 * Finds the resident driver by following its interrupt vector and comparing eight bytes at offset
 * 12h from the entry with "FXDRIVER"; the result is kept in fx_present, which fx_call itself does
 * not test.
 */
#include "sound/fx.h"

#include "app/program.h"

namespace zolk {

void fx_detect(Program& p) {
  static constexpr char kSignature[] = "FXDRIVER";
  // A vector takes 4 bytes in segment 0, so 64h is read from 0000:0190.
  pc::FarPtr entry = p.mem().read_far({0, kFxVector * 4});
  bool found = true;
  for (int i = 0; i < 8; ++i)
    found = found && p.mem().read8(entry + 0x12 + i) == static_cast<uint8_t>(kSignature[i]);
  p.fx.fx_present = found ? 1 : 0;
}

uint16_t fx_call(Program& p, uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Regs r{.ax = function, .bx = bx, .cx = cx, .dx = dx};
  p.bus.intr(kFxVector, r);
  return r.bx;
}

}  // namespace zolk
