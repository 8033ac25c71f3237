// Expanded memory services over the EMS driver (INT 67h, LIM EMS 3.2 functions).
#pragma once

#include <cstdint>

namespace zolk {

struct Program;

inline constexpr uint8_t kEmsVector = 0x67;
inline constexpr uint32_t kEmsPageBytes = 0x4000;

// Start-up hook: looks for the driver's device name and asks for its version and page frame.
void ems_detect(Program& p);
// Handle of `pages` new 16 KiB pages, or -1.
int32_t ems_alloc(Program& p, uint16_t pages);
// Each 0, or -1 (also when no driver is present; no call is made then).
int16_t ems_free(Program& p, uint16_t handle);
int16_t ems_save_map(Program& p, uint16_t handle);
int16_t ems_restore_map(Program& p, uint16_t handle);
// Maps logical pages first .. first + count - 1 of handle onto physical pages 0 .. count - 1.
int16_t ems_map_pages(Program& p, uint16_t handle, uint16_t first, uint8_t count);

}  // namespace zolk
