// What the FX driver does with a song's MIDI events on the FM chip. MIDI channel c plays on
// FM voice c (0-8; 0-5 in rhythm mode, where channels 11-15 are bass drum, snare, tom-tom,
// cymbal and hi-hat). Each channel plays one note at a time. A program change reads the
// instrument record (CMF layout: modulator/carrier characteristic, level, attack/decay,
// sustain/release, wave select, then feedback/connection) from wherever the driver keeps it,
// and writes it to the voice. Note on with velocity 0 ends a note, as note off does.
// Controller 67h switches rhythm mode, 7Bh ends every note; the rest is ignored.
//
// Volume is the operators' attenuation: the instrument's level plus up to 15 steps for a soft
// velocity plus the driver's own attenuation (its fade). Muting ends every note with the
// fastest release and keeps new notes from sounding until unmuted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace pc {

class FmSequencer {
 public:
  using Instrument = std::array<uint8_t, 16>;
  using RegisterWrite = std::function<void(uint8_t index, uint8_t value)>;
  // Reads instrument record `index`; false when there is none.
  using InstrumentSource = std::function<bool(uint16_t index, Instrument& out)>;

  static constexpr int kVoices = 9;
  static constexpr int kMidiChannels = 16;
  static constexpr uint8_t kMaxAttenuation = 63;

  FmSequencer(RegisterWrite write, InstrumentSource instruments);

  // The chip quiet and in a known state, every channel on instrument 0.
  void reset();
  void event(uint8_t status, uint8_t data1, uint8_t data2);
  void all_notes_off();
  void set_attenuation(uint8_t steps);
  void set_muted(bool muted);
  bool muted() const { return muted_; }
  bool rhythm_mode() const { return rhythm_; }

  // F-number and block of a MIDI key.
  static void key_frequency(uint8_t key, uint16_t& fnum, uint8_t& block);

 private:
  struct Channel {
    uint16_t program = 0;
    bool program_written = false;  // the voice holds this channel's instrument
    Instrument instrument{};
    bool have_instrument = false;
    int note = -1;  // key sounding, -1 none
    uint8_t velocity = 127;
  };

  void program_change(uint8_t channel, uint16_t program);
  void note_on(uint8_t channel, uint8_t key, uint8_t velocity);
  void note_off(uint8_t channel, uint8_t key);
  void controller(uint8_t channel, uint8_t number, uint8_t value);
  bool load_instrument(uint8_t channel);
  void write_instrument(uint8_t channel);
  void write_levels(uint8_t channel);
  void write_operator(uint8_t op, const Instrument& ins, int first, uint8_t level_extra, bool level);
  uint8_t level(uint8_t recorded, uint8_t extra) const;
  // FM voice of a melodic channel, -1 none; percussion index 0-4 of a rhythm channel, -1 none.
  int melodic_voice(uint8_t channel) const;
  int percussion(uint8_t channel) const;
  void set_rhythm(bool on);

  RegisterWrite write_;
  InstrumentSource instruments_;
  std::array<Channel, kMidiChannels> channels_{};
  std::array<uint8_t, kVoices> block_regs_{};  // B0h..B8h as last written
  uint8_t rhythm_bits_ = 0;                    // BDh key bits
  bool rhythm_ = false;
  bool muted_ = false;
  uint8_t attenuation_ = 0;
};

}  // namespace pc
