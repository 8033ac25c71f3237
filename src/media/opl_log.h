// The FM chip's register writes as files for players of chip music, each write at its time:
//   VGM 1.51 (the 44 100 Hz sample clock, sample-exact waits): YM3812 commands for an OPL2
//   program, YMF262 when the second bank or OPL3 mode is used; a GD3 tag names the piece.
//   DOSBox Raw OPL 2.0 (.dro): millisecond delays, a code map of the registers, OPL2 or OPL3.
// The writes are kept (at most kMaxOplLogBytes of them) until the file is made: the header of
// either format needs what only the whole log knows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

inline constexpr uint32_t kVgmRateHz = 44100;
inline constexpr size_t kMaxOplLogBytes = 256u << 20;

struct OplLogTags {
  std::string track, game, system, author, made_by;
};

class OplLog {
 public:
  enum class Format { Vgm, Dro };
  explicit OplLog(OplLogTags tags);

  // A write to register `reg` (bit 8: the second bank) heard from 44 100 Hz sample `sample`
  // (non-decreasing). Throws std::length_error past kMaxOplLogBytes.
  void write(uint64_t sample, uint16_t reg, uint8_t value);
  // The whole file for a recording of `total_samples` samples. Throws std::length_error for
  // what the format cannot hold.
  std::vector<uint8_t> file(Format format, uint64_t total_samples) const;

  bool opl3() const { return opl3_; }
  size_t writes() const { return writes_.size(); }

 private:
  struct Write {
    uint64_t sample;
    uint16_t reg;
    uint8_t value;
  };
  std::vector<uint8_t> vgm(uint64_t total_samples) const;
  std::vector<uint8_t> dro(uint64_t total_samples) const;

  OplLogTags tags_;
  std::vector<Write> writes_;
  bool opl3_ = false;
};

}  // namespace media
