/*
 * Turns MIDI events into register writes for an FM chip. event() sorts messages to the note,
 * program and controller handlers, which work on the channel's entry in channels_ and find its
 * voice through melodic_voice() or percussion(). The program_written flag ties them together: a
 * program change or a mode switch clears it, write_instrument() sets it, and write_levels() does
 * nothing without it. Velocity, fade and muting meet in level(). Call reset() before the first
 * event, since the constructor writes nothing to the chip.
 */
#include "pc/fm_sequencer.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// Register offset of each voice's modulator, added to bases such as 20h and 40h. Voice 3 has its
// modulator at 08h, so its carrier is at 0Bh.
constexpr uint8_t kVoiceOperator[FmSequencer::kVoices] = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                          0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t kAllOperators[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                       0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
constexpr uint8_t kCarrier = 3;  // carrier slot = modulator slot + 3
constexpr uint8_t kKeyOn = 0x20;
constexpr uint8_t kRhythmOn = 0x20;
constexpr uint8_t kFirstRhythmChannel = 11;
constexpr int kRhythmVoices = 6;  // melodic voices left in rhythm mode

// Bass drum, snare, tom-tom, cymbal, hi-hat: their voice, operator and key bit in BDh.
struct Percussion {
  uint8_t voice;
  uint8_t op;
  uint8_t bit;
};
// Indexed by channel minus 11: channel 12 gives entry 1, the snare. Snare and hi-hat share voice
// 7, tom-tom and cymbal share voice 8, so within a pair the later note sets the pitch for both.
constexpr Percussion kPercussion[5] = {
    {6, 0x10, 0x10}, {7, 0x14, 0x08}, {8, 0x12, 0x04}, {8, 0x15, 0x02}, {7, 0x11, 0x01}};

// Instrument record layout.
enum Field { kChar = 0, kLevel = 2, kAttackDecay = 4, kSustainRelease = 6, kWave = 8, kConnection = 10 };

constexpr double kOplClockHz = 49716.0;

}  // namespace

FmSequencer::FmSequencer(RegisterWrite write, InstrumentSource instruments)
    : write_(std::move(write)), instruments_(std::move(instruments)) {}

void FmSequencer::key_frequency(uint8_t key, uint16_t& fnum, uint8_t& block) {
  const double hz = 440.0 * std::pow(2.0, (static_cast<int>(key & 0x7F) - 69) / 12.0);
  // The F-number is hz * 2^(20 - block) / 49716 and has 10 bits, so the lowest block where it fits
  // gives the finest pitch. Key 69 (440 Hz) gives 9280 in block 0, then 4640, 2320 and 1160, and
  // fits as 580 in block 4.
  for (uint8_t b = 0; b < 8; ++b) {
    const double f = hz * static_cast<double>(1u << (20 - b)) / kOplClockHz;
    // Anything below 1023.5 rounds to at most 1023. Block 7 is taken regardless and clamped, so
    // both outputs are set on every path.
    if (f < 1023.5 || b == 7) {
      fnum = static_cast<uint16_t>(std::min(1023.0, std::round(f)));
      block = b;
      return;
    }
  }
}

void FmSequencer::reset() {
  write_(0x01, 0x20);  // wave select enabled
  write_(0x08, 0x00);
  write_(0xBD, 0x00);
  for (uint8_t v = 0; v < kVoices; ++v) {
    write_(static_cast<uint8_t>(0xB0 + v), 0);
    write_(static_cast<uint8_t>(0xA0 + v), 0);
    block_regs_[v] = 0;
  }
  for (uint8_t op : kAllOperators) {
    write_(static_cast<uint8_t>(0x40 + op), 0x3F);
    write_(static_cast<uint8_t>(0x80 + op), 0xFF);
  }
  // muted_ is not touched, so a muted sequencer stays muted. With program_written cleared, a
  // channel's first note loads its instrument.
  for (Channel& c : channels_) c = Channel{};
  rhythm_ = false;
  rhythm_bits_ = 0;
  attenuation_ = 0;
}

void FmSequencer::event(uint8_t status, uint8_t data1, uint8_t data2) {
  const auto channel = static_cast<uint8_t>(status & 0x0F);
  switch (status & 0xF0) {
    case 0x80:
      note_off(channel, data1);
      break;
    case 0x90:
      if (data2 == 0) note_off(channel, data1);
      else note_on(channel, data1, data2);
      break;
    case 0xB0:
      controller(channel, data1, data2);
      break;
    case 0xC0:
      program_change(channel, data1);
      break;
    default:  // aftertouch, channel pressure, pitch bend
      break;
  }
}

int FmSequencer::melodic_voice(uint8_t channel) const {
  return channel < (rhythm_ ? kRhythmVoices : kVoices) ? channel : -1;
}

int FmSequencer::percussion(uint8_t channel) const {
  return rhythm_ && channel >= kFirstRhythmChannel ? channel - kFirstRhythmChannel : -1;
}

uint8_t FmSequencer::level(uint8_t recorded, uint8_t extra) const {
  if (muted_) return static_cast<uint8_t>((recorded & 0xC0) | kMaxAttenuation);
  // The top two bits (key scaling) pass through and only the 6-bit attenuation grows, capped so
  // that it cannot spill into them: recorded 4Ah with extra 60 gives 10 + 60 = 70, held at 63, so
  // 7Fh.
  const int att = std::min<int>(kMaxAttenuation, (recorded & 0x3F) + extra);
  return static_cast<uint8_t>((recorded & 0xC0) | att);
}

// `first` is 0 for the modulator's bytes of the record and 1 for the carrier's, which lie next to
// each other. With `scaled` false the level goes out as recorded, because a modulator that feeds
// the carrier shapes the tone, not the loudness.
void FmSequencer::write_operator(uint8_t op, const Instrument& ins, int first, uint8_t extra, bool scaled) {
  write_(static_cast<uint8_t>(0x20 + op), ins[kChar + first]);
  const uint8_t recorded = ins[kLevel + first];
  write_(static_cast<uint8_t>(0x40 + op), scaled || muted_ ? level(recorded, extra) : recorded);
  write_(static_cast<uint8_t>(0x60 + op), ins[kAttackDecay + first]);
  // Muted: the fastest release, so that whatever still sounds dies away at once.
  const uint8_t sr = ins[kSustainRelease + first];
  write_(static_cast<uint8_t>(0x80 + op), muted_ ? static_cast<uint8_t>(sr | 0x0F) : sr);
  write_(static_cast<uint8_t>(0xE0 + op), ins[kWave + first]);
}

bool FmSequencer::load_instrument(uint8_t channel) {
  Channel& c = channels_[channel];
  c.have_instrument = instruments_ && instruments_(c.program, c.instrument);
  return c.have_instrument;
}

void FmSequencer::write_instrument(uint8_t channel) {
  Channel& c = channels_[channel];
  if (!c.have_instrument) return;
  // Velocity 127 adds 0 steps, 64 adds 63 >> 3 = 7, and 1 adds 15. With the largest driver
  // attenuation the sum is 78, which level() caps.
  const auto extra = static_cast<uint8_t>(attenuation_ + ((127 - c.velocity) >> 3));
  const Instrument& ins = c.instrument;
  // With bit 0 set both operators are heard directly, so the modulator must follow the volume as
  // well.
  const bool additive = (ins[kConnection] & 1) != 0;
  if (int v = melodic_voice(channel); v >= 0) {
    const uint8_t mod = kVoiceOperator[v];
    write_operator(mod, ins, 0, extra, additive);
    write_operator(static_cast<uint8_t>(mod + kCarrier), ins, 1, extra, true);
    write_(static_cast<uint8_t>(0xC0 + v), ins[kConnection]);
  } else if (int p = percussion(channel); p >= 0) {
    const Percussion& perc = kPercussion[p];
    if (p == 0) {  // the bass drum uses both operators of its voice
      write_operator(perc.op, ins, 0, extra, additive);
      write_operator(static_cast<uint8_t>(perc.op + kCarrier), ins, 1, extra, true);
      write_(static_cast<uint8_t>(0xC0 + perc.voice), ins[kConnection]);
    } else {
      // The other drums sound through a single operator, so just the modulator half of the record
      // is used, and it is always scaled.
      write_operator(perc.op, ins, 0, extra, true);
    }
  } else {
    return;
  }
  c.program_written = true;
}

void FmSequencer::write_levels(uint8_t channel) {
  Channel& c = channels_[channel];
  // Until the voice holds this channel's instrument there is no level to adjust;
  // write_instrument() will apply the current attenuation itself.
  if (!c.program_written) return;
  const auto extra = static_cast<uint8_t>(attenuation_ + ((127 - c.velocity) >> 3));
  const Instrument& ins = c.instrument;
  const bool additive = (ins[kConnection] & 1) != 0;
  uint8_t mod = 0;
  bool two_operators = true;
  if (int v = melodic_voice(channel); v >= 0) {
    mod = kVoiceOperator[v];
  } else if (int p = percussion(channel); p >= 0) {
    mod = kPercussion[p].op;
    two_operators = p == 0;
    if (!two_operators) {
      write_(static_cast<uint8_t>(0x40 + mod), level(ins[kLevel], extra));
      return;
    }
  } else {
    return;
  }
  if (additive || muted_) write_(static_cast<uint8_t>(0x40 + mod), level(ins[kLevel], extra));
  write_(static_cast<uint8_t>(0x40 + mod + kCarrier), level(ins[kLevel + 1], extra));
}

void FmSequencer::program_change(uint8_t channel, uint16_t program) {
  Channel& c = channels_[channel];
  c.program = program;
  c.program_written = false;
  // A channel without a voice in the present mode just remembers its program; note_on() loads it
  // if a mode switch later gives it one.
  if (melodic_voice(channel) < 0 && percussion(channel) < 0) return;
  if (load_instrument(channel)) write_instrument(channel);
}

void FmSequencer::note_on(uint8_t channel, uint8_t key, uint8_t velocity) {
  const int v = melodic_voice(channel);
  const int p = percussion(channel);
  if (v < 0 && p < 0) return;
  Channel& c = channels_[channel];
  // The old note must go off first: the chip restarts an envelope when the key bit goes from 0 to
  // 1, not when it is written as 1 again.
  if (c.note >= 0) note_off(channel, static_cast<uint8_t>(c.note));
  // Stored before the writes below, which derive the level from it.
  c.velocity = velocity;
  if (!c.program_written && load_instrument(channel)) write_instrument(channel);
  c.note = key;
  // The note is remembered but not keyed, so unmuting does not bring it in late.
  if (muted_) return;
  write_levels(channel);
  uint16_t fnum = 0;
  uint8_t block = 0;
  key_frequency(key, fnum, block);
  const uint8_t voice = v >= 0 ? static_cast<uint8_t>(v) : kPercussion[p].voice;
  const auto high = static_cast<uint8_t>((block << 2) | (fnum >> 8));
  write_(static_cast<uint8_t>(0xA0 + voice), static_cast<uint8_t>(fnum));
  if (v >= 0) {
    block_regs_[voice] = static_cast<uint8_t>(high | kKeyOn);
    write_(static_cast<uint8_t>(0xB0 + voice), block_regs_[voice]);
  } else {
    // Drums are keyed through BDh, so the voice's own key-on bit stays clear.
    block_regs_[voice] = high;
    write_(static_cast<uint8_t>(0xB0 + voice), high);
    rhythm_bits_ = static_cast<uint8_t>(rhythm_bits_ | kPercussion[p].bit);
    write_(0xBD, static_cast<uint8_t>(kRhythmOn | rhythm_bits_));
  }
}

void FmSequencer::note_off(uint8_t channel, uint8_t key) {
  Channel& c = channels_[channel];
  // A late note off for a key that has already been replaced must not end the newer note. An idle
  // channel holds -1, which no key equals.
  if (c.note != key) return;
  c.note = -1;
  if (int v = melodic_voice(channel); v >= 0) {
    // A note begun while muted has no key bit set and needs no write.
    if (block_regs_[v] & kKeyOn) {
      block_regs_[v] = static_cast<uint8_t>(block_regs_[v] & ~kKeyOn);
      write_(static_cast<uint8_t>(0xB0 + v), block_regs_[v]);
    }
  } else if (int p = percussion(channel); p >= 0) {
    if (rhythm_bits_ & kPercussion[p].bit) {
      rhythm_bits_ = static_cast<uint8_t>(rhythm_bits_ & ~kPercussion[p].bit);
      write_(0xBD, static_cast<uint8_t>(kRhythmOn | rhythm_bits_));
    }
  }
}

void FmSequencer::controller(uint8_t channel, uint8_t number, uint8_t value) {
  switch (number) {
    case 0x67:
      set_rhythm(value != 0);
      break;
    case 0x7B:
      if (channels_[channel].note >= 0) note_off(channel, static_cast<uint8_t>(channels_[channel].note));
      break;
    default:
      break;
  }
}

void FmSequencer::set_rhythm(bool on) {
  if (on == rhythm_) return;
  // Must come before rhythm_ changes, because note_off() finds the voice through the mode the note
  // was started in.
  all_notes_off();
  rhythm_ = on;
  rhythm_bits_ = 0;
  // Voices change hands between the modes, so each channel has to write its instrument again
  // before its next note.
  for (Channel& c : channels_) c.program_written = false;
  write_(0xBD, on ? kRhythmOn : 0);
}

void FmSequencer::all_notes_off() {
  for (uint8_t ch = 0; ch < kMidiChannels; ++ch)
    if (channels_[ch].note >= 0) note_off(ch, static_cast<uint8_t>(channels_[ch].note));
}

void FmSequencer::set_attenuation(uint8_t steps) {
  attenuation_ = std::min(steps, kMaxAttenuation);
  for (uint8_t ch = 0; ch < kMidiChannels; ++ch) write_levels(ch);
}

void FmSequencer::set_muted(bool muted) {
  if (muted == muted_) return;
  if (muted) all_notes_off();
  muted_ = muted;
  // Rewrite every voice in use: muted with the fastest release, or, unmuted, the instrument
  // as its record now reads.
  for (uint8_t ch = 0; ch < kMidiChannels; ++ch) {
    if (!channels_[ch].program_written) continue;
    if (!muted) load_instrument(ch);
    write_instrument(ch);
  }
}

}  // namespace pc
