// Addresses in the BIOS data area (segment 40h) that the video BIOS keeps and the VGA's
// snapshot reads back, so both agree on one layout.
#pragma once

#include <cstdint>

namespace pc {

// Video bytes of the BIOS data area (linear addresses).
namespace bda {
inline constexpr uint32_t kEquipment = 0x410;     // word; bits 4-5: initial video mode
inline constexpr uint32_t kVideoMode = 0x449;     // byte
inline constexpr uint32_t kColumns = 0x44A;       // word
inline constexpr uint32_t kPageSize = 0x44C;      // word, bytes per page
inline constexpr uint32_t kPageStart = 0x44E;     // word
inline constexpr uint32_t kCursorPos = 0x450;     // 8 words: column, row per page
inline constexpr uint32_t kCursorShape = 0x460;   // word: end line, start line
inline constexpr uint32_t kActivePage = 0x462;    // byte
inline constexpr uint32_t kCrtcPort = 0x463;      // word: 3D4h colour, 3B4h mono
inline constexpr uint32_t kRowsMinusOne = 0x484;  // byte
inline constexpr uint32_t kCharHeight = 0x485;    // word
inline constexpr uint32_t kEgaControl = 0x487;    // byte; bit 7: memory not cleared at mode set
inline constexpr uint32_t kEgaSwitches = 0x488;   // byte
inline constexpr uint32_t kVgaControl = 0x489;    // byte; bit 3: default palette loading off
}  // namespace bda

}  // namespace pc
