// The virtual PC: memory, ports, interrupt vectors with their routines, the clock, the
// devices, and the trace. Front-ends own a Machine; the program sees it only as a Bus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/device.h"
#include "pc/machine_config.h"
#include "pc/trace.h"

namespace pc {

class Vga;
class Pit;

// Places where the program polls a device; a second poll of the same place at the same
// virtual time cannot see anything new, so it moves time to the next event instead of spinning.
enum class PollSource { kVgaStatus, kKeyboard, kFxDriver, kOther, kCount };

inline constexpr uint16_t kBiosSeg = 0xF000;  // segment of the machine's own routines

class Machine final : public Bus {
 public:
  explicit Machine(MachineConfig config);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Bus
  Memory& memory() override { return memory_; }
  const Memory& memory() const { return memory_; }
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void intr(uint8_t n, Regs& regs) override;
  void call_far(FarPtr addr, Regs& regs) override;
  void define_routine(FarPtr addr, Routine routine, std::string_view name) override;
  void cli() override { interrupts_enabled_ = false; }
  void sti() override;
  int run_with_divide_trap(const std::function<int()>& body) override;
  void mark_scene(std::string_view name) override {
    if (scene_listener_) scene_listener_(name);
  }

  // Hears the scenes the program names (Bus::mark_scene); an empty listener stops it.
  using SceneListener = std::function<void(std::string_view name)>;
  void set_scene_listener(SceneListener listener) { scene_listener_ = std::move(listener); }

  const MachineConfig& config() const { return config_; }
  Clock& clock() { return clock_; }
  Trace& trace() { return trace_; }

  // Ports
  using PortIn = std::function<uint8_t()>;
  using PortOut = std::function<void(uint8_t)>;
  void map_port(uint16_t port, PortIn in, PortOut out);

  // A routine of the machine's own (BIOS, drivers) at a fresh address in segment F000h.
  FarPtr allocate_routine(Routine routine, std::string_view name);
  std::string routine_name(FarPtr addr) const;
  FarPtr vector(uint8_t n) const { return memory_.read_far({0, static_cast<uint16_t>(n * 4)}); }
  void set_vector(uint8_t n, FarPtr addr) { memory_.write_far({0, static_cast<uint16_t>(n * 4)}, addr); }

  // Hardware interrupt request 0..7 (vectors 08h..0Fh); held back while interrupts are off.
  void raise_irq(uint8_t irq);

  // See PollSource.
  void poll(PollSource source);

  // The program's segment layout, once DOS has loaded it (ProgramImage{} before).
  const ProgramImage& program_image() const { return program_image_; }
  void set_program_image(const ProgramImage& image) { program_image_ = image; }

  // Devices
  void add_device(std::unique_ptr<Device> device) { devices_.push_back(std::move(device)); }
  template <class T>
  T* find_device() const {
    for (auto& d : devices_)
      if (auto* t = dynamic_cast<T*>(d.get())) return t;
    return nullptr;
  }
  template <class T>
  T& device() const {
    T* t = find_device<T>();
    if (!t) throw std::logic_error("device not installed");
    return *t;
  }
  Vga& vga() const { return *vga_; }
  Pit& pit() const { return *pit_; }

 private:
  struct RoutineEntry {
    Routine routine;
    std::string name;
  };
  struct PortEntry {
    PortIn in;
    PortOut out;
  };

  MachineConfig config_;
  Memory memory_;
  Clock clock_;
  Trace trace_;
  std::unordered_map<uint32_t, RoutineEntry> routines_;
  std::unordered_map<uint16_t, PortEntry> ports_;
  std::vector<std::unique_ptr<Device>> devices_;
  Vga* vga_ = nullptr;
  Pit* pit_ = nullptr;
  uint16_t next_routine_off_ = 0x1000;
  bool interrupts_enabled_ = true;
  uint8_t pending_irqs_ = 0;
  uint64_t last_poll_[static_cast<int>(PollSource::kCount)] = {};
  bool polled_[static_cast<int>(PollSource::kCount)] = {};
  ProgramImage program_image_;
  SceneListener scene_listener_;
};

// Installs the standard devices named by the configuration (see devices.cpp).
void install_standard_devices(Machine& machine);

}  // namespace pc
