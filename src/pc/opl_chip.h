// The FM synthesis chip (an OPL2-compatible part of the Sound Blaster): register index at
// port 388h, data at 389h, mirrored at the card's base port + 8/+9. Sound comes from the
// Nuked OPL3 core (opl_core.h), rendered by the mixer as virtual time advances. While no key
// is on and the last output had died away (nothing above one step), the core is not run and
// the chip adds silence; the next key-on wakes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/device.h"
#include "pc/mixer.h"

struct OplCore;

namespace pc {

class Machine;

class OplChip final : public Device, public AudioSource {
 public:
  static constexpr uint16_t kAdlibPort = 0x388;

  explicit OplChip(Machine& machine);
  ~OplChip() override;

  // Register write as through the index and data ports.
  void write(uint8_t index, uint8_t value);
  // Last value written to a register (the chip itself cannot be read back).
  uint8_t reg(uint8_t index) const { return regs_[index]; }

  // Sees every register write (tests follow the music with it).
  using WriteListener = std::function<void(uint8_t index, uint8_t value)>;
  void set_write_listener(WriteListener listener) { listener_ = std::move(listener); }

  void mix_into(int32_t* stereo, size_t frames, uint64_t first_frame) override;

 private:
  void map_ports(uint16_t index_port);
  bool any_key_on() const;

  Machine& machine_;
  struct CoreDeleter {
    void operator()(OplCore* core) const;
  };
  std::unique_ptr<OplCore, CoreDeleter> core_;
  std::array<uint8_t, 256> regs_{};
  uint8_t index_ = 0;
  bool idle_ = true;
  std::vector<int16_t> buf_;
  WriteListener listener_;
};

}  // namespace pc
