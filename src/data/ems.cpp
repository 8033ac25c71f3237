/*
 * Wraps the expanded memory driver's interrupt calls. Detection must succeed first, since the
 * other functions return -1 without calling the driver until ems_present is set.
 */
#include "data/ems.h"

#include "app/program.h"
#include "rt/dos_calls.h"

namespace zolk {

namespace {

// Calls driver function `function` (AH) with the other registers as given; returns them.
pc::Regs ems_call(Program& p, uint8_t function, pc::Regs r = {}) {
  // Setting AH leaves AL alone, so ems_map_pages can pass the physical page there.
  r.set_ah(function);
  p.bus.intr(kEmsVector, r);
  return r;
}

int16_t handle_call(Program& p, uint8_t function, uint16_t handle) {
  if (!p.ems.ems_present) return -1;
  return ems_call(p, function, pc::Regs{.dx = handle}).ah() == 0 ? 0 : -1;
}

}  // namespace

void ems_detect(Program& p) {
  static constexpr char kDeviceName[] = "EMMXXXX0";
  // The vector's segment is also that of the driver's device header, whose name field starts at
  // offset 0x0A.
  const pc::FarPtr vector = rt::dos_get_vector(p.bus, kEmsVector);
  for (int i = 0; i < 8; ++i)
    if (p.mem().read8(pc::FarPtr{vector.seg, static_cast<uint16_t>(0x0A + i)}) !=
        static_cast<uint8_t>(kDeviceName[i]))
      return;
  if (ems_call(p, 0x46).ah() != 0) return;
  p.ems.ems_present = 1;
  p.ems.ems_frame = ems_call(p, 0x41).bx;
}

int32_t ems_alloc(Program& p, uint16_t pages) {
  if (!p.ems.ems_present) return -1;
  const pc::Regs r = ems_call(p, 0x43, pc::Regs{.bx = pages});
  // The handle is widened to 32 bits so that none of its 16-bit values can be mistaken for -1.
  return r.ah() == 0 ? int32_t{r.dx} : -1;
}

int16_t ems_free(Program& p, uint16_t handle) { return handle_call(p, 0x45, handle); }
int16_t ems_save_map(Program& p, uint16_t handle) { return handle_call(p, 0x47, handle); }
int16_t ems_restore_map(Program& p, uint16_t handle) { return handle_call(p, 0x48, handle); }

int16_t ems_map_pages(Program& p, uint16_t handle, uint16_t first, uint8_t count) {
  if (!p.ems.ems_present) return -1;
  for (uint8_t k = 0; k < count; ++k) {
    pc::Regs r{.ax = k, .bx = static_cast<uint16_t>(first + k), .dx = handle};
    // A failure stops the loop, with the pages before it already mapped.
    if (ems_call(p, 0x44, r).ah() != 0) return -1;
  }
  return 0;
}

}  // namespace zolk
