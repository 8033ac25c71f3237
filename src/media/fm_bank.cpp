/*
 * Decodes 11-byte FM instrument records into FmInstrument values and builds banks and drum sounds
 * from them. Built-in sounds and records read from a file go through the same decoder, so the same
 * field masks apply to both. A built-in bank spreads sixteen sounds over 128 programs, while a
 * file gives either 128 records or one record copied to all programs. Drums are kept apart from
 * the bank and are looked up by percussion key.
 */
#include "media/fm_bank.h"

namespace media {

// Modulator and carrier bytes alternate, and the shared feedback byte comes last. The caller must
// supply at least 11 readable bytes, since a bare pointer gives no length to check. Later bytes of
// a longer record are not looked at.
FmInstrument fm_instrument_from_record(const uint8_t* r) {
  FmInstrument i;
  i.mod_characteristic = r[0];
  i.car_characteristic = r[1];
  i.mod_level = r[2];
  i.car_level = r[3];
  i.mod_attack_decay = r[4];
  i.car_attack_decay = r[5];
  i.mod_sustain_release = r[6];
  i.car_sustain_release = r[7];
  // Keeps the two low bits, so a wave is 0 to 3 whatever the file holds: 0x05 becomes 1.
  i.mod_wave = r[8] & 3;
  i.car_wave = r[9] & 3;
  // Bit 0 is the connection and bits 1 to 3 the feedback: 0x0E means feedback 7 with connection 0,
  // and 0x01 means feedback 0 with connection 1.
  i.feedback_connection = r[10] & 0x0F;
  return i;
}

namespace {

// Records in file order: characteristic (AM, vibrato, sustained envelope, KSR, multiplier),
// level (key scaling, attenuation), attack/decay, sustain/release, wave, for the modulator
// and the carrier, then feedback and connection (1: both operators sound).
FmInstrument patch(std::array<uint8_t, 11> r) { return fm_instrument_from_record(r.data()); }

// One sound per General MIDI family, in family order.
const std::array<FmInstrument, 16>& families() {
  // Built on the first call and kept, so later calls return a reference to the same table. The
  // order matters, because the bank finds a family by its index alone.
  static const std::array<FmInstrument, 16> kFamilies = {
      patch({0x01, 0x01, 0x1A, 0x00, 0xF2, 0xF3, 0x53, 0x74, 0, 0, 0x06}),  // piano: struck, decaying
      patch({0x07, 0x01, 0x1E, 0x00, 0xF6, 0xF5, 0x84, 0x85, 0, 0, 0x04}),  // chromatic percussion: bells
      patch({0x21, 0x21, 0x10, 0x08, 0xF0, 0xF0, 0x08, 0x08, 0, 0, 0x01}),  // organ: held, both operators
      patch({0x01, 0x01, 0x1C, 0x00, 0xF3, 0xF2, 0x44, 0x45, 0, 0, 0x0A}),  // guitar: plucked
      patch({0x01, 0x01, 0x16, 0x00, 0xF5, 0xF4, 0x58, 0x47, 0, 0, 0x0A}),  // bass: round, plucked
      patch({0x21, 0x21, 0x1C, 0x00, 0x71, 0x62, 0x14, 0x15, 0, 0, 0x0C}),  // strings: slow bow
      patch({0x22, 0x21, 0x20, 0x04, 0x64, 0x63, 0x16, 0x17, 0, 0, 0x01}),  // ensemble and choir
      patch({0x21, 0x21, 0x16, 0x00, 0x85, 0x85, 0x16, 0x17, 0, 0, 0x0E}),  // brass
      patch({0x31, 0x21, 0x18, 0x02, 0x85, 0x74, 0x15, 0x16, 0, 0, 0x0C}),  // reed
      patch({0xE1, 0x21, 0x2A, 0x00, 0x65, 0x64, 0x17, 0x17, 0, 0, 0x0E}),  // pipe: breathy, with vibrato
      patch({0x21, 0x21, 0x12, 0x00, 0xF1, 0xF1, 0x08, 0x08, 1, 0, 0x0E}),  // synth lead
      patch({0x21, 0x22, 0x1A, 0x04, 0x41, 0x42, 0x04, 0x06, 0, 0, 0x01}),  // synth pad: slow swell
      patch({0x2A, 0x21, 0x14, 0x03, 0x53, 0x52, 0x23, 0x25, 0, 0, 0x0C}),  // synth effects
      patch({0x03, 0x01, 0x18, 0x00, 0xF7, 0xF5, 0x55, 0x56, 0, 0, 0x08}),  // ethnic: twangy pluck
      patch({0x01, 0x02, 0x14, 0x00, 0xF8, 0xF7, 0xA6, 0xA7, 0, 0, 0x04}),  // percussive: short knock
      patch({0x0F, 0x01, 0x00, 0x02, 0xF4, 0xF3, 0x55, 0x55, 0, 0, 0x0E}),  // sound effects: noisy
  };
  return kFamilies;
}

const FmInstrument kKick = patch({0x00, 0x01, 0x10, 0x00, 0xF9, 0xF8, 0xF8, 0xF7, 0, 0, 0x08});
const FmInstrument kSnare = patch({0x0C, 0x01, 0x00, 0x00, 0xF8, 0xF8, 0xF7, 0xF6, 0, 0, 0x0E});
const FmInstrument kTom = patch({0x01, 0x01, 0x14, 0x00, 0xF8, 0xF6, 0xF6, 0xF5, 0, 0, 0x06});
const FmInstrument kHat = patch({0x0F, 0x0F, 0x00, 0x04, 0xF9, 0xF9, 0xF9, 0xF8, 0, 0, 0x0E});
const FmInstrument kCymbal = patch({0x0F, 0x0F, 0x00, 0x04, 0xF6, 0xF5, 0xF4, 0xF3, 0, 0, 0x0E});
const FmInstrument kWood = patch({0x05, 0x01, 0x18, 0x00, 0xFA, 0xF9, 0xF9, 0xF8, 0, 0, 0x04});

}  // namespace

FmBank builtin_fm_bank() {
  FmBank bank;
  // Integer division gives eight neighbouring programs one family: 0 to 7 take entry 0, 8 to 15
  // entry 1, and 120 to 127 entry 15.
  for (size_t p = 0; p < 128; ++p) bank.programs[p] = families()[p / 8];
  return bank;
}

// Several keys share one instrument and differ in the key it sounds at: the six toms climb from 43
// to 60, and the open hi-hat is the cymbal sound at 84 instead of 79.
std::optional<FmDrum> builtin_fm_drum(uint8_t k) {
  switch (k) {
    case 35:
    case 36:
      return FmDrum{kKick, 30, "kick"};
    case 37:
    case 38:
    case 39:
    case 40:
      return FmDrum{kSnare, 60, "snare"};
    case 41:
      return FmDrum{kTom, 43, "tom"};
    case 43:
      return FmDrum{kTom, 47, "tom"};
    case 45:
      return FmDrum{kTom, 50, "tom"};
    case 47:
      return FmDrum{kTom, 53, "tom"};
    case 48:
      return FmDrum{kTom, 57, "tom"};
    case 50:
      return FmDrum{kTom, 60, "tom"};
    case 42:
    case 44:
      return FmDrum{kHat, 84, "hi-hat"};
    case 46:
      return FmDrum{kCymbal, 84, "open hi-hat"};
    case 49:
    case 51:
    case 52:
    case 53:
    case 55:
    case 57:
    case 59:
      return FmDrum{kCymbal, 79, "cymbal"};
    default:
      // These keys sound at their own pitch, so k is passed through. Together with the cases above
      // they cover 35 to 81 without a gap; a key outside that range gives nothing.
      if (k == 54 || k == 56 || k == 58 || (k >= 60 && k <= 81)) return FmDrum{kWood, k, "hand percussion"};
      return std::nullopt;
  }
}

FmBank read_fm_bank(const std::vector<uint8_t>& b) {
  // The size test comes first, so a file shorter than four bytes matches neither signature and
  // reaches the final throw without being indexed.
  auto signature = [&](const char* s) {
    auto byte = [](char c) { return static_cast<uint8_t>(c); };
    return b.size() >= 4 && b[0] == byte(s[0]) && b[1] == byte(s[1]) && b[2] == byte(s[2]) && b[3] == 0x1A;
  };
  FmBank bank;
  if (signature("IBK")) {
    // The least size is 4 + 2048 = 2052 bytes. Longer files are accepted, and what follows the
    // records is ignored.
    if (b.size() < 4 + 128 * 16)
      throw FmBankError("an .ibk bank holds 128 records of 16 bytes after its signature; this one is " +
                        std::to_string(b.size()) + " bytes");
    // Records are 16 bytes apart though 11 are used: program 1 starts at byte 20 and program 127
    // at 2036.
    for (size_t p = 0; p < 128; ++p) bank.programs[p] = fm_instrument_from_record(&b[4 + 16 * p]);
    return bank;
  }
  if (signature("SBI")) {
    // The record starts at 4 + 32 = 36, so 47 bytes are needed; anything beyond is ignored.
    if (b.size() < 36 + 11)
      throw FmBankError("an .sbi instrument has 11 record bytes after its 32-byte name; this one is " +
                        std::to_string(b.size()) + " bytes");
    bank.programs.fill(fm_instrument_from_record(&b[36]));
    return bank;
  }
  throw FmBankError("neither an .ibk bank (\"IBK\" 1Ah) nor an .sbi instrument (\"SBI\" 1Ah)");
}

}  // namespace media
