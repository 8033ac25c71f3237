// The program on a machine with a game directory, its sound start-up work done
// (redirector_save, fx_detect), the CT-VOICE driver in its image, and ZOLKVAR.DAT in memory.
// A stand-in FX driver can take the real one's place, answering 14h and 15h as a test wants.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/boot.h"
#include "media/cmf_writer.h"
#include "media/zolkvar.h"
#include "pc/dos.h"
#include "pc/fx_driver.h"
#include "pc/machine.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "support/fixture.h"
#include "sys/config.h"

namespace sound_testing {

inline media::CmfSong small_song() {
  media::CmfSong s;
  s.ticks_per_second = 100;
  media::FmInstrument a, b;
  b.mod_characteristic = 0x32;
  s.instruments = {a, b, a};
  s.programs = {{0, 0, 1}};
  s.notes = {{0, 20, 0, 60, 100}, {30, 20, 0, 64, 100}};
  s.length_ticks = 60;
  return s;
}

// Answers INT 64h in place of the FX driver: 14h with `items`, 15h with `item_bytes`, and
// records every call with its registers.
struct StandInDriver {
  uint16_t items = 3;
  uint16_t item_bytes = 16;
  std::vector<pc::Regs> calls;
};

class SoundProgram {
 public:
  static constexpr pc::FarPtr kStandInEntry{0xC800, 0x0000};

  explicit SoundProgram(pc::MachineConfig config = {}, std::optional<StandInDriver> stand_in = std::nullopt) {
    config.game_dir = dir_.path();
    if (stand_in) config.fx_driver = false;
    machine_ = std::make_unique<pc::Machine>(config);
    if (stand_in) {
      stand_in_ = *stand_in;
      static constexpr char kSig[] = "FXDRIVER";
      for (int i = 0; i < 8; ++i)
        machine_->memory().write8(kStandInEntry + (0x12 + i), static_cast<uint8_t>(kSig[i]));
      machine_->define_routine(
          kStandInEntry,
          [this](pc::Regs& r) {
            machine_->trace().record(pc::trace_key::kFxCalls, r.ax);
            stand_in_->calls.push_back(r);
            if (r.ax == 0x14) r.bx = stand_in_->items;
            if (r.ax == 0x15) r.bx = stand_in_->item_bytes;
          },
          "stand-in fx driver");
      machine_->set_vector(0x64, kStandInEntry);
    }
    image_ = host::load_program(*machine_, "");
    program_ = std::make_unique<zolk::Program>(*machine_, image_);
    dos_vector_ = machine_->vector(0x21);
    zolk::redirector_save(p());
    zolk::fx_detect(p());
  }

  zolk::Program& p() { return *program_; }
  pc::Machine& machine() { return *machine_; }
  const testing_support::TempDir& dir() const { return dir_; }
  StandInDriver& stand_in() { return *stand_in_; }
  pc::FarPtr dos_vector() const { return dos_vector_; }
  const std::vector<uint32_t>& fx_calls() { return machine_->trace().seq(pc::trace_key::kFxCalls); }

  // ZOLKVAR.DAT as config_load leaves it in memory.
  void install_config(const std::vector<media::ConfigVar>& vars) {
    const std::vector<uint8_t> file = media::write_zolkvar(vars);
    pc::FarPtr data = p().rt.farmalloc(static_cast<uint32_t>(file.size()));
    p().mem().copy_in(data.linear(), file.data(), file.size());
    p().config.data = data;
    p().config.length = static_cast<uint16_t>(file.size());
    p().config.records = data + 1;
  }
  uint16_t config_value(const std::string& name) { return zolk::config_get(p(), name); }

  pc::FarPtr song_name() { return p().far_string("songs/v2intro.cmf"); }

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<pc::Machine> machine_;
  pc::ProgramImage image_;
  std::unique_ptr<zolk::Program> program_;
  std::optional<StandInDriver> stand_in_;
  pc::FarPtr dos_vector_;
};

}  // namespace sound_testing
