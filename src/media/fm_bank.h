// FM instrument banks: our own built-in bank, one instrument for each of the sixteen General
// MIDI families (programs 8k..8k+7 share family k's sound) and drum sounds for the General
// MIDI percussion keys, or a bank read from an .ibk (128 instruments) or .sbi (one
// instrument) file. The record layout of both files is the CMF instrument record's.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/cmf_writer.h"

namespace media {

struct FmBankError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FmBank {
  std::array<FmInstrument, 128> programs{};  // by General MIDI program 0..127
};

// A drum of the General MIDI percussion map played as a note on a melodic voice.
struct FmDrum {
  FmInstrument instrument;
  uint8_t key;  // the key it sounds at
  const char* name;
};

FmBank builtin_fm_bank();
// The drum for a percussion key (35..81), or nothing for keys without a sound of ours.
std::optional<FmDrum> builtin_fm_drum(uint8_t gm_key);

// An .ibk file ("IBK" 1Ah, 128 records of 16 bytes, names) or an .sbi file ("SBI" 1Ah,
// a 32-byte name, one record), told apart by their signature. An .sbi instrument serves every
// program. Throws FmBankError naming the defect.
FmBank read_fm_bank(const std::vector<uint8_t>& bytes);

// The record as an instrument (bytes 0..10 of a CMF, SBI or IBK record).
FmInstrument fm_instrument_from_record(const uint8_t* record);

}  // namespace media
