// The VGA: video memory (A000h, text at B800h/B000h), the DAC colour table behind ports
// 3C7h/3C8h/3C9h, the input status register 3DAh with its retrace bit, and the display
// timing. At every retrace start it hands the front-end a finished frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/device.h"

namespace pc {

class Machine;

using Palette768 = std::array<uint8_t, 768>;

// The DAC contents the video BIOS loads at a mode set (6-bit values).
const Palette768& vga_default_palette();
// 6-bit DAC value to 8-bit colour.
constexpr uint8_t dac_to_8bit(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// What the display shows at one retrace start.
struct Frame {
  uint64_t retrace = 0;                 // retrace starts since power-on (1 for the first)
  uint8_t mode = 3;                     // BIOS video mode
  bool text = true;                     // a text mode (0, 1, 2, 3, 7)
  std::array<uint8_t, 64000> pixels{};  // mode 13h: A000:0000..F9FF
  Palette768 dac{};
  std::array<uint8_t, 4000> cells{};  // text modes: character/attribute pairs, 80 x 25
  uint8_t columns = 80, rows = 25;
  uint8_t cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;

  bool operator==(const Frame&) const = default;
};

// Identity of a graphics frame for regression tests: FNV-1a 64 of the 64000 index bytes
// followed by the 768 DAC bytes.
uint64_t frame_hash(const Frame& frame);
// Whether the two frames have the same index bytes and DAC (what frame_hash covers), compared
// eight bytes at a time: WebAssembly's memcmp goes byte by byte, slower there than hashing.
bool same_pixels_and_dac(const Frame& a, const Frame& b);

class Vga final : public Device {
 public:
  explicit Vga(Machine& machine);

  // Display timing. The mode 13h and text timings both give 70.086 retraces per second.
  static uint64_t retrace_start_tick(uint64_t k);      // start of retrace k (k >= 1)
  static constexpr uint64_t kRetraceLengthTicks = 76;  // two scan lines

  bool in_retrace() const { return in_retrace_; }
  uint64_t retrace_count() const { return retrace_count_; }

  // Set by the video BIOS.
  void set_mode(uint8_t mode) { mode_ = mode; }
  uint8_t mode() const { return mode_; }
  static bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

  const Palette768& dac() const { return dac_; }
  void load_dac(const Palette768& values);

  // Writes what the display shows now into `frame`, every field of it, so that a frame kept from
  // retrace to retrace can be filled again in place (no 69 KB frame cleared and made each time).
  void snapshot_into(Frame& frame) const;
  Frame snapshot() const;
  using RetraceListener = std::function<void(const Vga&)>;
  void add_retrace_listener(RetraceListener listener) { listeners_.push_back(std::move(listener)); }

 private:
  void schedule_next_retrace();
  uint8_t status();

  Machine& machine_;
  Palette768 dac_{};
  uint8_t write_index_ = 0, read_index_ = 0;
  int write_component_ = 0, read_component_ = 0;
  uint8_t mode_ = 3;
  bool in_retrace_ = false;
  uint64_t retrace_count_ = 0;
  std::vector<RetraceListener> listeners_;
};

}  // namespace pc
