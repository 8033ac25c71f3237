// A whole run of the program on a virtual machine with scripted input, for scenario tests:
// keys, mouse movements and buttons at chosen retraces, probes that look at the machine and
// the program at chosen retraces, and frame hashes. Like the headless runner, a blocking
// key read with no scripted key left gets Enter one retrace later.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/boot.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/mouse_driver.h"
#include "pc/pit.h"
#include "pc/vga.h"

namespace testing_support {

class Scenario {
 public:
  using Probe = std::function<void(pc::Machine&, zolk::Program&)>;

  explicit Scenario(pc::MachineConfig config) : machine_(std::move(config)) {
    machine_.vga().add_retrace_listener([this](const pc::Vga& vga) { on_retrace(vga.retrace_count()); });
    machine_.device<pc::BiosKeyboard>().set_empty_wait_listener([this] {
      if (keys_left_ == 0) enter_pending_ = true;
    });
  }

  // Input at the start of retrace `retrace` (0: before the program starts).
  void key(uint64_t retrace, uint16_t key_word) {
    ++keys_left_;
    add(retrace, [this, key_word](pc::Machine& m, zolk::Program&) {
      --keys_left_;
      m.device<pc::BiosKeyboard>().push_key(key_word);
    });
  }
  void mouse(uint64_t retrace, int16_t x, int16_t y) {
    add(retrace, [x, y](pc::Machine& m, zolk::Program&) { m.device<pc::MouseDriver>().move_to(x, y); });
  }
  void buttons(uint64_t retrace, uint8_t mask) {
    add(retrace, [mask](pc::Machine& m, zolk::Program&) { m.device<pc::MouseDriver>().set_buttons(mask); });
  }
  // Runs at the start of retrace `retrace`, after the input due then.
  void at(uint64_t retrace, Probe probe) { probes_[retrace].push_back(std::move(probe)); }
  // Frame hash of what the display shows at the start of retrace `retrace`.
  void hash_at(uint64_t retrace) { hashes_wanted_.push_back(retrace); }
  void frame_at(uint64_t retrace) { frames_wanted_.push_back(retrace); }

  // Runs the program to its end and returns its exit code, keeping it at hand for the probes.
  int run(const std::string& command_tail = "") {
    program_ = std::make_unique<zolk::Program>(machine_, host::load_program(machine_, command_tail));
    deliver(0);
    try {
      exit_code_ = program_->run();
    } catch (const pc::DosExit& e) {
      exit_code_ = e.code;
    }
    return exit_code_;
  }

  pc::Machine& machine() { return machine_; }
  zolk::Program& program() { return *program_; }
  uint64_t retraces() const { return machine_.vga().retrace_count(); }
  uint8_t video_mode() const { return machine_.memory().read8(pc::bda::kVideoMode); }
  uint16_t timer_reload() const { return machine_.pit().reload(); }
  bool dac_is_default() const { return machine_.vga().dac() == pc::vga_default_palette(); }
  const std::vector<uint32_t>& trace(std::string_view key) { return machine_.trace().seq(key); }
  uint64_t hash(uint64_t retrace) const { return hashes_.at(retrace); }
  const pc::Frame& frame(uint64_t retrace) const { return frames_.at(retrace); }
  // Row `row` of the last text screen shown, trailing blanks cut (ASCII only).
  std::string text_row(int row) const {
    pc::TextScreen screen = machine_.device<pc::BiosVideo>().report_text_screen();
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(screen.cells[(row * 80 + c) * 2]));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

 private:
  void add(uint64_t retrace, Probe probe) { inputs_[retrace].push_back(std::move(probe)); }

  void deliver(uint64_t n) {
    while (!inputs_.empty() && inputs_.begin()->first <= n) {
      auto due = std::move(inputs_.begin()->second);
      inputs_.erase(inputs_.begin());
      for (auto& input : due) input(machine_, *program_);
    }
  }

  void on_retrace(uint64_t n) {
    if (!program_) return;
    if (enter_pending_) {
      enter_pending_ = false;
      machine_.device<pc::BiosKeyboard>().push_key(0x1C0D);
    }
    for (uint64_t r : hashes_wanted_)
      if (r == n) hashes_[n] = pc::frame_hash(machine_.vga().snapshot());
    for (uint64_t r : frames_wanted_)
      if (r == n) frames_[n] = machine_.vga().snapshot();
    deliver(n);
    auto it = probes_.find(n);
    if (it != probes_.end())
      for (auto& probe : it->second) probe(machine_, *program_);
  }

  pc::Machine machine_;
  std::unique_ptr<zolk::Program> program_;
  std::map<uint64_t, std::vector<Probe>> inputs_;
  std::map<uint64_t, std::vector<Probe>> probes_;
  std::vector<uint64_t> hashes_wanted_, frames_wanted_;
  std::map<uint64_t, uint64_t> hashes_;
  std::map<uint64_t, pc::Frame> frames_;
  size_t keys_left_ = 0;
  bool enter_pending_ = false;
  int exit_code_ = -1;
};

}  // namespace testing_support
