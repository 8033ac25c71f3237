// The first DMA controller (8237, channels 0-3) as far as a sound card needs it: address and
// count registers through a byte flip-flop, page registers, mask and mode. A transfer stays
// inside the 64 KiB page of its page register: the address wraps within it, as on the chip.
#pragma once

#include <array>
#include <cstdint>

#include "pc/device.h"

namespace pc {

class Machine;

class DmaController final : public Device {
 public:
  static constexpr uint8_t kChannels = 4;

  explicit DmaController(Machine& machine);

  // Linear address of byte `index` of the channel's transfer.
  uint32_t address(uint8_t channel, uint32_t index) const;
  // Bytes the channel was programmed to move (count register + 1).
  uint32_t length(uint8_t channel) const { return uint32_t{channels_[channel & 3].count} + 1; }
  // Unmasked and programmed to read memory (memory to device).
  bool ready_to_read(uint8_t channel) const;

 private:
  struct Channel {
    uint16_t address = 0;
    uint16_t count = 0;
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
  };
  void write_word(uint16_t& reg, uint8_t value);

  std::array<Channel, kChannels> channels_{};
  bool high_byte_ = false;  // the flip-flop
};

}  // namespace pc
