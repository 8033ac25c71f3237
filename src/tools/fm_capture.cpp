/*
 * Records the FM chip's writes with their sample times in one log, from which finish makes either
 * or both files. attach has to be called before the run, as it installs the listener when the
 * machine is attached, and finish after it. Writes before the start only update registers_; the
 * first one after it, or finish if none comes, puts that state into the log at time 0.
 */
#include "tools/fm_capture.h"

#include "host/retrace_rate.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/opl_chip.h"
#include "pc/vga.h"

namespace tools {

FmCapture::FmCapture(const std::string& vgm_path, const std::string& dro_path, media::OplLogTags tags)
    : log_(std::move(tags)) {
  if (!vgm_path.empty()) vgm_ = std::make_unique<media::OutputFile>(vgm_path);
  if (!dro_path.empty()) dro_ = std::make_unique<media::OutputFile>(dro_path);
}

void FmCapture::write_registers() {
  started_ = true;
  // The registers as a fresh chip needs them: the voices' sounds before their frequencies,
  // the key-on bits last.
  auto put = [this](int first, int last) {
    // Registers holding zero are left out, as a fresh chip has them at zero already.
    for (int r = first; r <= last; ++r)
      if (registers_[r]) log_.write(0, static_cast<uint16_t>(r), registers_[r]);
  };
  put(0x01, 0x08);
  put(0x20, 0x95);
  put(0xE0, 0xF5);
  put(0xA0, 0xA8);
  put(0xC0, 0xC8);
  put(0xBD, 0xBD);
  put(0xB0, 0xB8);
}

void FmCapture::attach(host::HeadlessOptions& run, Stems* stems) {
  // With stems alone the listener is still needed; the files' part of it is then skipped.
  if (!wanted() && !stems) return;
  const uint64_t from = run.from_retrace;
  // The earlier attach is copied into the lambda before being replaced, and runs first. The lambda
  // keeps this and stems as plain pointers, so both must live until the run is over.
  run.attach = [this, from, stems, before = run.attach](pc::Machine& m) {
    if (before) before(m);
    auto* chip = m.find_device<pc::OplChip>();
    if (!chip) return;
    start_tick_ = from > 1 ? pc::Vga::retrace_start_tick(from) : 0;
    start_sample_ = pc::Mixer::frames_before(start_tick_, media::kVgmRateHz);
    // A recording from the very start has no earlier state to put first, so it counts as started.
    started_ = start_tick_ == 0;
    chip->set_write_listener([this, stems, &m](uint8_t index, uint8_t value) {
      if (stems) stems->on_write(index, value);
      if (!wanted()) return;
      const uint64_t now = m.clock().now();
      if (now < start_tick_) {
        registers_[index] = value;
        return;
      }
      // The saved state has to go out before registers_ takes the new value, or that value would
      // also appear at time 0.
      if (!started_) write_registers();
      registers_[index] = value;
      log_.write(pc::Mixer::frames_before(now, media::kVgmRateHz) - start_sample_, index, value);
    });
  };
}

void FmCapture::finish(uint64_t retraces) {
  if (!started_) write_registers();
  // Rounds up, so that the files last no less than the recorded retraces: a quotient of 2.5
  // becomes 3 samples.
  const uint64_t samples =
      (retraces * host::kRetraceRateDen * media::kVgmRateHz + host::kRetraceRateNum - 1) /
      host::kRetraceRateNum;
  if (vgm_) {
    vgm_->write(log_.file(media::OplLog::Format::Vgm, samples));
    vgm_->commit();
  }
  if (dro_) {
    dro_->write(log_.file(media::OplLog::Format::Dro, samples));
    dro_->commit();
  }
}

}  // namespace tools
