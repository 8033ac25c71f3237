/*
 * Latches what the program writes to the DMA ports and works out from it where a transfer's bytes
 * lie; no data moves here. The port handlers fill the channel records, and address() and
 * ready_to_read() only read them. One byte flip-flop serves the address and count ports of all
 * four channels, so port 0Ch has to reset it before a byte pair if its state is uncertain.
 */
#include "pc/dma_controller.h"

#include "pc/machine.h"

namespace pc {

namespace {
constexpr uint16_t kPagePorts[DmaController::kChannels] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t kModeRead = 0x08;  // transfer type bits 2-3 = 10b: memory to device
}  // namespace

DmaController::DmaController(Machine& machine) {
  for (uint8_t c = 0; c < kChannels; ++c) {
    machine.map_port(static_cast<uint16_t>(c * 2), nullptr,
                     [this, c](uint8_t v) { write_word(channels_[c].address, v); });
    machine.map_port(static_cast<uint16_t>(c * 2 + 1), nullptr,
                     [this, c](uint8_t v) { write_word(channels_[c].count, v); });
    machine.map_port(kPagePorts[c], nullptr, [this, c](uint8_t v) { channels_[c].page = v; });
  }
  machine.map_port(0x0A, nullptr, [this](uint8_t v) { channels_[v & 3].masked = (v & 0x04) != 0; });
  machine.map_port(0x0B, nullptr, [this](uint8_t v) { channels_[v & 3].mode = v; });
  machine.map_port(0x0C, nullptr, [this](uint8_t) { high_byte_ = false; });
  machine.map_port(0x0D, nullptr, [this](uint8_t) {
    high_byte_ = false;
    for (Channel& ch : channels_) ch.masked = true;
  });
}

// With the flip-flop clear, writing 34h and then 12h leaves 1234h; between the two writes the
// register holds a mix of new and old bytes.
void DmaController::write_word(uint16_t& reg, uint8_t value) {
  reg = high_byte_ ? static_cast<uint16_t>((reg & 0x00FF) | (value << 8))
                   : static_cast<uint16_t>((reg & 0xFF00) | value);
  high_byte_ = !high_byte_;
}

uint32_t DmaController::address(uint8_t channel, uint32_t index) const {
  const Channel& ch = channels_[channel & 3];
  // The mask drops the carry: page 2, address FFFFh and index 1 give 20000h, not 30000h.
  return (uint32_t{ch.page} << 16) | ((ch.address + index) & 0xFFFFu);
}

bool DmaController::ready_to_read(uint8_t channel) const {
  const Channel& ch = channels_[channel & 3];
  return !ch.masked && (ch.mode & 0x0C) == kModeRead;
}

}  // namespace pc
