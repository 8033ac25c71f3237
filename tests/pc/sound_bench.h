// Test support for the sound devices: a machine with a game directory, a DOS block to put
// names and item areas in, the FX driver called as a program would call it, and a record of
// the FM chip's key-ons in virtual time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/cmf_writer.h"
#include "pc/fx_driver.h"
#include "pc/machine.h"
#include "pc/opl_chip.h"
#include "pc/pit.h"
#include "support/fixture.h"

namespace sound_testing {

// A plain instrument for voice tests; `tag` makes its registers tell it apart.
inline media::FmInstrument instrument(uint8_t tag) {
  media::FmInstrument ins;
  ins.mod_characteristic = static_cast<uint8_t>(0x20 | (tag & 0x0F));
  ins.car_characteristic = static_cast<uint8_t>(0x20 | ((tag + 1) & 0x0F));
  ins.mod_level = static_cast<uint8_t>(0x10 + (tag & 0x0F));
  ins.car_level = 0x04;
  ins.feedback_connection = static_cast<uint8_t>((tag & 7) << 1);
  return ins;
}

// Notes on channel 0 at the given ticks, each 5 ticks long, keys 60, 61, ...
inline media::CmfSong song_at_ticks(const std::vector<uint32_t>& ticks, uint16_t ticks_per_second,
                                    uint32_t length_ticks = 0) {
  media::CmfSong s;
  s.ticks_per_second = ticks_per_second;
  s.instruments = {instrument(1), instrument(2)};
  for (size_t i = 0; i < ticks.size(); ++i)
    s.notes.push_back({ticks[i], 5, 0, static_cast<uint8_t>(60 + i), 100});
  s.length_ticks = length_ticks;
  return s;
}

// Every register of the set, flags included.
inline std::string regs_text(const pc::Regs& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "ax=%04x bx=%04x cx=%04x dx=%04x si=%04x di=%04x bp=%04x ds=%04x es=%04x c=%d z=%d", r.ax,
                r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es, r.carry, r.zero);
  return buf;
}

struct KeyOn {
  uint64_t tick;
  uint8_t voice;
  uint16_t fnum;
  uint8_t block;
};

class FxBench {
 public:
  static constexpr uint16_t kScratchParas = 0x400;

  explicit FxBench(pc::MachineConfig config = {}) : machine_(with_dir(std::move(config))) {
    pc::Regs r = machine_.int86(0x21, pc::Regs{.ax = 0x4800, .bx = kScratchParas});
    scratch_ = r.ax;
    machine_.device<pc::OplChip>().set_write_listener([this](uint8_t index, uint8_t value) {
      if (index >= 0xB0 && index <= 0xB8) {
        const uint8_t v = static_cast<uint8_t>(index - 0xB0);
        if ((value & 0x20) && !(block_regs_[v] & 0x20)) {
          const auto fnum = static_cast<uint16_t>(
              machine_.device<pc::OplChip>().reg(static_cast<uint8_t>(0xA0 + v)) | ((value & 3) << 8));
          key_ons.push_back({machine_.clock().now(), v, fnum, static_cast<uint8_t>((value >> 2) & 7)});
        }
        block_regs_[v] = value;
      }
    });
  }

  pc::Machine& machine() { return machine_; }
  pc::FxDriver& driver() { return machine_.device<pc::FxDriver>(); }
  const testing_support::TempDir& dir() const { return dir_; }
  uint16_t scratch() const { return scratch_; }

  void write_song(const std::string& name, const std::vector<uint8_t>& bytes) { dir_.write(name, bytes); }

  pc::Regs fx(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return machine_.int86(pc::FxDriver::kVector, pc::Regs{.ax = ax, .bx = bx, .cx = cx, .dx = dx});
  }
  // The name, NUL-terminated, at scratch:0000.
  pc::FarPtr name(const std::string& s) {
    machine_.memory().write_cstr(pc::FarPtr{scratch_, 0}, s);
    return {scratch_, 0};
  }
  // The hand-over as the program makes it, item areas from scratch:0100 on; returns N.
  uint16_t load(const std::string& file) {
    const pc::FarPtr n = name(file);
    const uint16_t items = fx(0x14, n.seg, n.off).bx;
    if (items == 0) return 0;
    const uint16_t size = fx(0x15).bx;
    const auto paras = static_cast<uint16_t>(size / 16 + 1);
    for (uint16_t i = 0; i < items; ++i) fx(0x10, i, item_seg(i, paras), 0);
    fx(0x00, n.seg, n.off);
    return items;
  }
  uint16_t item_seg(uint16_t i, uint16_t paras = 2) const {
    return static_cast<uint16_t>(scratch_ + 0x10 + i * paras);
  }

  // Timer channel 0 at `reload`, taking effect at the next timer interrupt, which is awaited.
  void set_timer(uint16_t reload) {
    machine_.out8(0x43, 0x36);
    machine_.out8(0x40, static_cast<uint8_t>(reload));
    machine_.out8(0x40, static_cast<uint8_t>(reload >> 8));
    wait_timer_interrupts(2);
  }
  void wait_timer_interrupts(uint64_t n) {
    const uint64_t target = machine_.pit().irq_count() + n;
    while (machine_.pit().irq_count() < target) machine_.clock().advance_to_next_event();
  }
  void run_for(uint64_t ticks) { machine_.clock().advance_to(machine_.clock().now() + ticks); }

  std::vector<KeyOn> key_ons;

 private:
  pc::MachineConfig with_dir(pc::MachineConfig c) {
    c.game_dir = dir_.path();
    return c;
  }

  testing_support::TempDir dir_;
  pc::Machine machine_;
  uint16_t scratch_ = 0;
  uint8_t block_regs_[9] = {};
};

}  // namespace sound_testing
