/*
 * Passes register writes, from the ports or from callers, to the synthesis core and adds the
 * core's output to the mix. A shadow copy of the registers tells whether a key is on. The idle
 * flag depends on that: a write can clear it, mixing can set it, and nothing is rendered while it
 * is set.
 */
#include "pc/opl_chip.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "pc/machine.h"
#include "pc/opl_core.h"

namespace pc {

OplChip::OplChip(Machine& machine)
    : machine_(machine), core_(opl_core_create(machine.config().audio_rate_hz)) {
  if (!core_) throw std::bad_alloc();
  map_ports(kAdlibPort);
  if (machine.config().sound_blaster) map_ports(static_cast<uint16_t>(machine.config().sb_port + 8));
}

OplChip::~OplChip() = default;

void OplChip::CoreDeleter::operator()(OplCore* core) const { opl_core_destroy(core); }

void OplChip::map_ports(uint16_t index_port) {
  // Status register: no timer has expired (the chip's timers are not used by anything here).
  machine_.map_port(
      index_port, [] { return uint8_t{0}; }, [this](uint8_t v) { index_ = v; });
  machine_.map_port(static_cast<uint16_t>(index_port + 1), nullptr, [this](uint8_t v) { write(index_, v); });
}

bool OplChip::any_key_on() const {
  for (uint8_t v = 0; v < 9; ++v)
    if (regs_[0xB0 + v] & 0x20) return true;
  return (regs_[0xBD] & 0x20) && (regs_[0xBD] & 0x1F);  // rhythm mode with a drum keyed
}

void OplChip::write(uint8_t index, uint8_t value) {
  // Stored before the check below, since any_key_on reads regs_.
  regs_[index] = value;
  if (idle_ && any_key_on()) idle_ = false;
  // Sent even while idle, so the core's registers are current when it wakes.
  opl_core_write(core_.get(), index, value);
  if (listener_) listener_(index, value);
}

void OplChip::mix_into(int32_t* stereo, size_t frames, uint64_t) {
  if (idle_) return;
  buf_.resize(frames * 2);
  opl_core_render(core_.get(), buf_.data(), static_cast<uint32_t>(frames));
  int peak = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    stereo[i] += buf_[i];
    peak = std::max(peak, std::abs(int{buf_[i]}));
  }
  // A held key keeps the core running through a quiet block.
  if (peak <= 1 && !any_key_on()) idle_ = true;
}

}  // namespace pc
