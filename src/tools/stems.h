// --stems DIR: the run's sound taken apart, sample-aligned WAVs at the run's rate: fm-1.wav ..
// fm-9.wav, each FM channel alone; speech.wav, the mix without the FM chip; mix.wav, the run's
// sound as --wav has it. The channels come from FM cores of our own beside the chip, each
// hearing every register write but keying only its own channel (and, in rhythm mode, its own
// drums), so the channels add up to the chip's output within the rounding of each core's
// resampling. The speech is the mix less the chip's output, exact wherever the mix does not clip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless_run.h"
#include "media/wav_writer.h"

struct OplCore;

namespace pc {
class Mixer;
}

namespace tools {

class Stems {
 public:
  static constexpr int kChannels = 9;  // the chip is an OPL2: nine channels
  // Creates DIR (one level) and the files; throws before any run.
  Stems(const std::string& dir, uint32_t rate_hz);
  ~Stems();
  Stems(const Stems&) = delete;
  Stems& operator=(const Stems&) = delete;

  // Chains onto the run's attach and sound sink.
  void attach(host::HeadlessOptions& run);
  // Every register write the chip hears, as it hears it.
  void on_write(uint8_t index, uint8_t value);
  void finish();
  const std::string& dir() const { return dir_; }

 private:
  struct CoreDeleter {
    void operator()(OplCore* core) const;
  };
  // Renders every core up to output frame `frame`; frames from `keep_from` on are kept.
  void advance(uint64_t frame, uint64_t keep_from);
  void on_sound(const int16_t* mix, size_t frames);

  std::string dir_;
  uint32_t rate_hz_;
  // One per channel, then one that keys no channel, then one that hears every write as it is.
  static constexpr int kSilent = kChannels, kWhole = kChannels + 1;
  std::array<std::unique_ptr<OplCore, CoreDeleter>, kChannels + 2> cores_;
  std::array<std::vector<int16_t>, kChannels + 2> rendered_;
  std::array<std::unique_ptr<media::WavWriter>, kChannels> channel_wavs_;
  std::unique_ptr<media::WavWriter> speech_wav_, mix_wav_;
  pc::Mixer* mixer_ = nullptr;
  uint64_t frame_ = 0;  // frames every core has rendered
  std::vector<int16_t> chunk_;
  std::vector<int16_t> fm_;  // the whole chip's output for the frames of the sound under way
};

}  // namespace tools
