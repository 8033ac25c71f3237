// The FM chip's register writes of a headless run as music files (--vgm, --dro): every write
// at its virtual time from where the outputs begin (--from: the chip's registers as they stand
// there come first, at time 0), the files written when the run is over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/headless/headless_run.h"
#include "media/host_file.h"
#include "media/opl_log.h"
#include "tools/stems.h"

namespace tools {

class FmCapture {
 public:
  // Creates the outputs (either path may be empty); throws media::FileError before any run.
  FmCapture(const std::string& vgm_path, const std::string& dro_path, media::OplLogTags tags);
  bool wanted() const { return vgm_ || dro_; }
  // Chains onto the run's attach: listens to the chip, for the files from the start of retrace
  // `from_retrace`, and hands every write to `stems` (when given) as well.
  void attach(host::HeadlessOptions& run, Stems* stems = nullptr);
  // Writes the files for a recording of `retraces` retraces and puts them in place.
  void finish(uint64_t retraces);

 private:
  void write_registers();

  std::unique_ptr<media::OutputFile> vgm_, dro_;
  media::OplLog log_;
  std::array<uint8_t, 256> registers_{};
  uint64_t start_tick_ = 0, start_sample_ = 0;
  bool started_ = false;
};

}  // namespace tools
