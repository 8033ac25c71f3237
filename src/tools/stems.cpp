/*
 * Splits a run's sound by playing the chip's register writes on eleven FM cores in step with the
 * mixer. attach hooks into the run, on_write brings the cores up to the present frame before it
 * passes a write on, and on_sound renders the frames just delivered and writes them to the files.
 * frame_ is the position shared by all cores, so they must always be rendered together. finish
 * closes off the files once the run is over.
 */
#include "tools/stems.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/opl_core.h"

namespace tools {

namespace {

// The rhythm register's drum bits for each channel: bass drum on 7, snare and hi-hat on 8,
// tom and cymbal on 9 (numbered from 1).
uint8_t drums_of(int channel) {
  switch (channel) {
    case 6:
      return 0x10;
    case 7:
      return 0x09;
    case 8:
      return 0x06;
    // Also the answer for the silent core, whose number is one past the last channel.
    default:
      return 0;
  }
}

}  // namespace

void Stems::CoreDeleter::operator()(OplCore* core) const { opl_core_destroy(core); }

Stems::Stems(const std::string& dir, uint32_t rate_hz) : dir_(dir), rate_hz_(rate_hz) {
  std::error_code ec;
  // Looks for the folder first, since create_directory returns false for one that is already
  // there. Its parent has to exist.
  if (!std::filesystem::is_directory(dir, ec) && !std::filesystem::create_directory(dir, ec))
    throw std::runtime_error("--stems: cannot make the folder '" + dir + "': " + ec.message());
  for (auto& core : cores_) {
    core.reset(opl_core_create(rate_hz));
    if (!core) throw std::bad_alloc();
  }
  const std::filesystem::path d(dir);
  for (int c = 0; c < kChannels; ++c)
    channel_wavs_[c] =
        std::make_unique<media::WavWriter>((d / ("fm-" + std::to_string(c + 1) + ".wav")).string(), rate_hz);
  speech_wav_ = std::make_unique<media::WavWriter>((d / "speech.wav").string(), rate_hz);
  mix_wav_ = std::make_unique<media::WavWriter>((d / "mix.wav").string(), rate_hz);
}

Stems::~Stems() = default;

void Stems::attach(host::HeadlessOptions& run) {
  // Keeps the hook that was there and calls it first. The new hooks hold `this`, so the Stems must
  // outlive the run.
  run.attach = [this, before = run.attach](pc::Machine& m) {
    if (before) before(m);
    mixer_ = m.find_device<pc::Mixer>();
  };
  run.audio_sink = [this, before = run.audio_sink](const int16_t* interleaved, size_t frames) {
    if (before) before(interleaved, frames);
    on_sound(interleaved, frames);
  };
}

void Stems::on_write(uint8_t index, uint8_t value) {
  // The cores stand where the mixer stands: frames it made without handing them on (before
  // --from) are rendered and dropped.
  if (mixer_) advance(mixer_->frames_generated(), UINT64_MAX);
  for (int c = 0; c <= kSilent; ++c) {
    uint8_t v = value;
    // Only the key bit is withheld; pitch bits reach every core. 0x31 written to 0xB3 stays 0x31
    // for core 3 and becomes 0x11 for the other filtered ones.
    if (index >= 0xB0 && index <= 0xB8 && index - 0xB0 != c) v &= static_cast<uint8_t>(~0x20);  // key on
    if (index == 0xBD) v = static_cast<uint8_t>((value & 0xE0) | (value & drums_of(c)));
    opl_core_write(cores_[c].get(), index, v);
  }
  opl_core_write(cores_[kWhole].get(), index, value);
}

void Stems::advance(uint64_t frame, uint64_t keep_from) {
  while (frame_ < frame) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(frame - frame_, 1024));
    for (size_t c = 0; c < cores_.size(); ++c) {
      rendered_[c].resize(2 * size_t{n});
      opl_core_render(cores_[c].get(), rendered_[c].data(), n);
    }
    // Tested once per chunk, at its start, so keep_from has to fall on a chunk's start. on_sound
    // sees to that by advancing to it first.
    if (frame_ >= keep_from) {
      chunk_.resize(2 * size_t{n});
      for (int c = 0; c < kChannels; ++c) {
        // Subtracting the silent core removes what a core puts out with no channel keyed.
        for (size_t i = 0; i < chunk_.size(); ++i)
          chunk_[i] = static_cast<int16_t>(
              std::clamp<int32_t>(int32_t{rendered_[c][i]} - rendered_[kSilent][i], -32768, 32767));
        channel_wavs_[c]->append(chunk_.data(), n);
      }
      fm_.insert(fm_.end(), rendered_[kWhole].begin(), rendered_[kWhole].end());
    }
    frame_ += n;
  }
}

void Stems::on_sound(const int16_t* mix, size_t frames) {
  // With 5000 frames generated and 1000 delivered, the sound covers frames 4000 to 4999.
  const uint64_t end = mixer_ ? mixer_->frames_generated() : frame_ + frames;
  const uint64_t begin = end - frames;
  advance(begin, UINT64_MAX);
  fm_.clear();
  advance(end, begin);
  std::vector<int16_t> speech(2 * frames);
  for (size_t i = 0; i < speech.size(); ++i)
    speech[i] = static_cast<int16_t>(std::clamp<int32_t>(int32_t{mix[i]} - fm_[i], -32768, 32767));
  speech_wav_->append(speech.data(), frames);
  mix_wav_->append(mix, frames);
}

void Stems::finish() {
  for (auto& w : channel_wavs_) w->finish();
  speech_wav_->finish();
  mix_wav_->finish();
}

}  // namespace tools
