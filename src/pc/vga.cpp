/*
 * Models the display side of the machine: a colour table changed through ports, a retrace flag
 * driven by clock events, and copies of what the screen shows. The constructor maps the ports and
 * starts a chain in which each retrace event schedules its own end and the next start, then calls
 * the listeners. A listener can take a snapshot, which gathers video memory, the DAC and the BIOS
 * text settings into a Frame. Frames can then be hashed or compared by their pixels and DAC alone.
 */
#include "pc/vga.h"

#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/machine.h"

namespace pc {

namespace {

Palette768 make_default_palette() {
  Palette768 p{};
  auto set = [&p](int i, int r, int g, int b) {
    p[i * 3] = static_cast<uint8_t>(r);
    p[i * 3 + 1] = static_cast<uint8_t>(g);
    p[i * 3 + 2] = static_cast<uint8_t>(b);
  };
  // 0..15: the sixteen text colours.
  static const uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) set(i, kCga[i][0], kCga[i][1], kCga[i][2]);
  // 16..31: a grey ramp.
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // 32..247: nine rings of 24 hues: three intensities, each at three saturations.
  static const uint8_t kLevels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Each ring fills six runs of four entries, so nine rings take 9 * 24 = 216 entries and i ends
  // at 248.
  int i = 32;
  for (const auto& lv : kLevels) {
    const int lo = lv[0], hi = lv[4];
    // Walk the hue circle blue -> magenta -> red -> yellow -> green -> cyan -> blue.
    for (int s = 0; s < 4; ++s) set(i++, lv[s], lo, hi);  // blue to magenta
    // Falling runs go from index 4 to 1 and rising ones from 0 to 3, so each run stops one step
    // short of the corner where the next begins and no hue appears twice in a ring.
    for (int s = 4; s > 0; --s) set(i++, hi, lo, lv[s]);  // magenta to red
    for (int s = 0; s < 4; ++s) set(i++, hi, lv[s], lo);  // red to yellow
    for (int s = 4; s > 0; --s) set(i++, lv[s], hi, lo);  // yellow to green
    for (int s = 0; s < 4; ++s) set(i++, lo, hi, lv[s]);  // green to cyan
    for (int s = 4; s > 0; --s) set(i++, lo, lv[s], hi);  // cyan to blue
  }
  // 248..255 stay black.
  return p;
}

}  // namespace

const Palette768& vga_default_palette() {
  static const Palette768 palette = make_default_palette();
  return palette;
}

uint64_t frame_hash(const Frame& frame) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (uint8_t b : frame.pixels) mix(b);
  for (uint8_t b : frame.dac) mix(b);
  return h;
}

namespace {

template <size_t N>
bool same_bytes(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b) {
  static_assert(N % 8 == 0);
  for (size_t i = 0; i < N; i += 8) {
    // Copying into integers avoids the alignment and aliasing trouble of casting the byte
    // pointers. The assertion above guarantees that the last block of eight ends exactly at N.
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool same_pixels_and_dac(const Frame& a, const Frame& b) {
  return same_bytes(a.dac, b.dac) && same_bytes(a.pixels, b.pixels);
}

// Each start is computed from k rather than by adding a rounded period, so the division's
// truncation never accumulates from frame to frame.
uint64_t Vga::retrace_start_tick(uint64_t k) {
  // 25.175 MHz dot clock, 800 x 449 dots per frame: 70.086 Hz.
  return k * kPitHz * 800 * 449 / 25175000;
}

// The port handlers and clock events capture this, so the object must stay at its address for as
// long as the machine can call them.
Vga::Vga(Machine& machine) : machine_(machine) {
  dac_ = vga_default_palette();
  machine.map_port(0x3C7, nullptr, [this](uint8_t v) {
    read_index_ = v;
    read_component_ = 0;
  });
  machine.map_port(
      0x3C8, [this] { return write_index_; },
      [this](uint8_t v) {
        write_index_ = v;
        write_component_ = 0;
        machine_.trace().bump(trace_key::kDacIndexWrites);
      });
  machine.map_port(
      0x3C9,
      [this] {
        // The component stays in 0..2 and the index is a byte, so the highest entry touched is 255
        // * 3 + 2 = 767. After entry 255 the index wraps to 0.
        uint8_t v = dac_[read_index_ * 3 + read_component_];
        if (++read_component_ == 3) {
          read_component_ = 0;
          ++read_index_;
        }
        return v;
      },
      [this](uint8_t v) {
        dac_[write_index_ * 3 + write_component_] = static_cast<uint8_t>(v & 0x3F);
        if (++write_component_ == 3) {
          write_component_ = 0;
          ++write_index_;
        }
      });
  auto status = [this] { return this->status(); };
  machine.map_port(0x3DA, status, nullptr);
  machine.map_port(0x3BA, status, nullptr);
  schedule_next_retrace();
}

uint8_t Vga::status() {
  machine_.poll(PollSource::kVgaStatus);
  // Bit 3: vertical retrace; bit 0: display disabled (also set during the retrace).
  return in_retrace_ ? 0x09 : 0x00;
}

void Vga::load_dac(const Palette768& values) {
  for (size_t i = 0; i < values.size(); ++i) dac_[i] = static_cast<uint8_t>(values[i] & 0x3F);
}

void Vga::schedule_next_retrace() {
  uint64_t start = retrace_start_tick(retrace_count_ + 1);
  // The end and the next start are based on the planned tick, so a late callback does not shift
  // the timing. Listeners run last and therefore see the retrace flag set and the new count. They
  // must not add listeners during the call, since that could reallocate the vector being walked.
  machine_.clock().schedule(start, [this, start] {
    in_retrace_ = true;
    ++retrace_count_;
    machine_.clock().schedule(start + kRetraceLengthTicks, [this] { in_retrace_ = false; });
    schedule_next_retrace();
    for (auto& l : listeners_) l(*this);
  });
}

void Vga::snapshot_into(Frame& f) const {
  const Memory& mem = machine_.memory();
  f.retrace = retrace_count_;
  f.mode = mode_;
  f.text = is_text_mode(mode_);
  f.dac = dac_;
  // Pixels and text cells are both copied whatever the mode, so a reused frame keeps nothing from
  // an earlier retrace.
  mem.copy_out(0xA0000, f.pixels.data(), f.pixels.size());
  uint32_t text_base = mode_ == 7 ? 0xB0000 : 0xB8000;
  mem.copy_out(text_base, f.cells.data(), f.cells.size());
  uint8_t cols = mem.read8(bda::kColumns);
  f.columns = cols ? cols : 80;
  f.rows = static_cast<uint8_t>(mem.read8(bda::kRowsMinusOne) + 1);
  // The BIOS byte holds rows minus one: 24 gives 25. A byte of 0 gives 1, and 255 wraps to 0; both
  // fall back to 25.
  if (f.rows < 2) f.rows = 25;
  f.cursor_col = mem.read8(bda::kCursorPos);
  f.cursor_row = mem.read8(bda::kCursorPos + 1);
  f.cursor_visible = true;  // no cursor-off setting is kept
}

Frame Vga::snapshot() const {
  Frame f;
  snapshot_into(f);
  return f;
}

}  // namespace pc
