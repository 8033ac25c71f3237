// A whole run of the program on a virtual machine with scripted input, for scenario tests:
// keys, mouse movements and buttons at chosen retraces, delivered by the headless runner's own
// script player (so a blocking key read with no scripted key left gets Enter one retrace
// later), probes that look at the machine and the program at chosen retraces, and frame hashes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/boot.h"
#include "host/script_player.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/vga.h"

namespace testing_support {

class Scenario {
 public:
  using Probe = std::function<void(pc::Machine&, zolk::Program&)>;

  explicit Scenario(pc::MachineConfig config) : machine_(std::move(config)) {
    machine_.vga().add_retrace_listener([this](const pc::Vga& vga) { on_retrace(vga.retrace_count()); });
  }

  // Input at the start of retrace `retrace` (0: before the program starts).
  void key(uint64_t retrace, uint16_t key_word) {
    add({.retrace = retrace, .kind = host::ScriptEvent::Kind::kKey, .key_word = key_word});
  }
  void mouse(uint64_t retrace, int16_t x, int16_t y) {
    add({.retrace = retrace, .kind = host::ScriptEvent::Kind::kMouse, .x = x, .y = y});
  }
  void buttons(uint64_t retrace, uint8_t mask) {
    add({.retrace = retrace, .kind = host::ScriptEvent::Kind::kButtons, .buttons = mask});
  }
  // The pointer moved to (x, y) and the left button pressed at `retrace`, released one later.
  void click(uint64_t retrace, int16_t x, int16_t y) {
    mouse(retrace, x, y);
    buttons(retrace, 1);
    buttons(retrace + 1, 0);
  }
  // Runs at the start of retrace `retrace`, after the input due then.
  void at(uint64_t retrace, Probe probe) { probes_[retrace].push_back(std::move(probe)); }
  // Frame hash of what the display shows at the start of retrace `retrace`.
  void hash_at(uint64_t retrace) { hashes_wanted_.push_back(retrace); }
  void frame_at(uint64_t retrace) { frames_wanted_.push_back(retrace); }

  // Runs the program to its end and returns its exit code, keeping it at hand for the probes.
  int run(const std::string& command_tail = "") {
    std::stable_sort(
        script_.begin(), script_.end(),
        [](const host::ScriptEvent& a, const host::ScriptEvent& b) { return a.retrace < b.retrace; });
    program_ = std::make_unique<zolk::Program>(machine_, host::load_program(machine_, command_tail));
    player_.emplace(machine_, script_, [this](uint64_t n) { run_probes(n); });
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
  void add(const host::ScriptEvent& e) { script_.push_back(e); }

  void on_retrace(uint64_t n) {
    if (!player_) return;
    for (uint64_t r : hashes_wanted_)
      if (r == n) hashes_[n] = pc::frame_hash(machine_.vga().snapshot());
    for (uint64_t r : frames_wanted_)
      if (r == n) frames_[n] = machine_.vga().snapshot();
    player_->on_retrace(n);
  }

  void run_probes(uint64_t n) {
    auto it = probes_.find(n);
    if (it != probes_.end())
      for (auto& probe : it->second) probe(machine_, *program_);
  }

  pc::Machine machine_;
  std::unique_ptr<zolk::Program> program_;
  std::vector<host::ScriptEvent> script_;
  std::optional<host::ScriptPlayer> player_;
  std::map<uint64_t, std::vector<Probe>> probes_;
  std::vector<uint64_t> hashes_wanted_, frames_wanted_;
  std::map<uint64_t, uint64_t> hashes_;
  std::map<uint64_t, pc::Frame> frames_;
  int exit_code_ = -1;
};

}  // namespace testing_support
