#include "pc/opl_chip.h"

#include <adplug/nemuopl.h>

#include <vector>

#include "pc/machine.h"

namespace pc {

OplChip::OplChip(Machine& machine)
    : machine_(machine), core_(std::make_unique<CNemuopl>(static_cast<int>(machine.config().audio_rate_hz))) {
  core_->init();
  map_ports(kAdlibPort);
  if (machine.config().sound_blaster) map_ports(static_cast<uint16_t>(machine.config().sb_port + 8));
}

OplChip::~OplChip() = default;

void OplChip::map_ports(uint16_t index_port) {
  // Status register: no timer has expired (the chip's timers are not used by anything here).
  machine_.map_port(index_port, [] { return uint8_t{0}; }, [this](uint8_t v) { index_ = v; });
  machine_.map_port(static_cast<uint16_t>(index_port + 1), nullptr,
                    [this](uint8_t v) { write(index_, v); });
}

void OplChip::write(uint8_t index, uint8_t value) {
  regs_[index] = value;
  core_->write(index, value);
  if (listener_) listener_(index, value);
}

void OplChip::mix_into(int32_t* stereo, size_t frames, uint64_t) {
  std::vector<short> buf(frames * 2);
  core_->update(buf.data(), static_cast<int>(frames));
  for (size_t i = 0; i < frames * 2; ++i) stereo[i] += buf[i];
}

}  // namespace pc
