// MIDI files to songs: the reader's bounds, tempo changes, the voice stealing, percussion,
// and the instrument banks.
#include <gtest/gtest.h>

#include "media/fm_bank.h"
#include "media/midi_reader.h"
#include "media/song_from_midi.h"
#include "support/midi_builder.h"

namespace {

using testing_support::midi_file;
using testing_support::MidiTrack;

// Arguments of the track builder are deltas, so the notes track runs on to a program change at 0,
// note-on at 96, note-off at 96 + 48 = 144 and a last note from 384 to 432. Merging must weave the
// tempo change at 192 in between. The two events at tick 0 tie, and the conductor's comes first
// because its track does.
TEST(MidiReader, TracksOfFormat1MergeInTimeWithRunningStatusAndTempoChanges) {
  MidiTrack conductor;
  conductor.tempo(0, 500000).tempo(192, 1000000);  // 120 bpm, from beat 2 on 60 bpm
  MidiTrack notes;
  // The third event has no status byte, so the reader must carry 0x90 over from the one before.
  // Velocity 0 then makes it the release of key 60.
  notes.event(0, {0xC0, 5}).event(96, {0x90, 60, 100}).event(48, {60, 0});  // running status
  notes.note(240, 0, 64, 48);
  const auto m = media::read_midi(midi_file(1, 96, {conductor, notes}));
  EXPECT_EQ(m.format, 1);
  EXPECT_EQ(m.tracks, 2);
  // Two tempo changes, one program change and two on/off pairs make the seven.
  ASSERT_EQ(m.events.size(), 7u);
  EXPECT_EQ(m.events[0].status, 0xFF);
  EXPECT_EQ(m.events[3].status, 0x90);  // the running-status note-off
  EXPECT_EQ(m.events[3].data1, 60);
  EXPECT_EQ(m.events[3].tick, 144u);
  const media::MidiTempoMap tempo(m);
  // At 96 ticks per beat, the first 192 ticks take 0.5 s per beat, 1.0 s together. The 192 ticks
  // after them take 1 s per beat, so tick 384 falls at 1.0 + 2.0 = 3.0 s.
  EXPECT_DOUBLE_EQ(tempo.seconds(96), 0.5);
  EXPECT_DOUBLE_EQ(tempo.seconds(192), 1.0);
  EXPECT_DOUBLE_EQ(tempo.seconds(384), 3.0);
}

// Each case spoils one thing only, so the message found must come from the check meant for it.
TEST(MidiReader, RefusesWhatItCannotReadNamingTheByte) {
  MidiTrack t;
  t.note(0, 0, 60, 10);
  const auto good = midi_file(0, 96, {t});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Dropping the last three bytes leaves the track's stated length larger than what follows it.
  const std::vector<uint8_t> cut(good.begin(), good.end() - 3);
  auto format2 = good;
  // Byte 9 is the low byte of the header's big-endian format field, after the 4-byte tag and the
  // 4-byte length.
  format2[9] = 2;
  // Both bytes are below 0x80, and at the start of a track there is no running status to apply to
  // them.
  auto no_status = midi_file(0, 96, {MidiTrack().event(0, {0x40, 0x40})});
  // After a complete note-on the reader expects a delta time, and finds four bytes with the
  // continuation bit set and a fifth that ends it.
  auto long_delta = midi_file(0, 96, {MidiTrack().event(0, {0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})});
  // The first case is 14 bytes long, the size of a whole MIDI header, so it is the tag that fails
  // and not the length.
  const Case cases[] = {{"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "no MThd"},
                        {"cut", cut, "runs past the end of the file"},
                        {"format 2", format2, "format 2"},
                        {"no status", no_status, "without a status"},
                        {"long delta", long_delta, "more than 4 bytes"}};
  for (const Case& c : cases) {
    try {
      media::read_midi(c.bytes);
      // Reached only if the reader accepts the bytes. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << c.name << " was read";
    } catch (const media::MidiError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// The second note begins at MIDI tick 96 + 24 + 72 + 96 = 288: two beats at 0.5 s and one at 1 s
// give 2.0 s, or 480 song ticks. Its 48 ticks are half a beat at 60 bpm, so 0.5 s or 120 song
// ticks.
TEST(SongFromMidi, TimesFollowTheTempoMapInSongTicks) {
  MidiTrack t;
  t.tempo(0, 500000).note(96, 0, 60, 24).tempo(72, 1000000).note(96, 0, 62, 48);
  media::SongOptions o;
  o.ticks_per_second = 240;
  media::SongReport r;
  const auto song = media::song_from_midi(media::read_midi(midi_file(0, 96, {t})), o, &r);
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[0].start_tick, 120u);   // 0.5 s
  EXPECT_EQ(song.notes[0].length_ticks, 30u);  // 0.125 s
  EXPECT_EQ(song.notes[1].start_tick, 480u);   // 1.0 s at 120 bpm, then a beat at 60 bpm
  EXPECT_EQ(song.notes[1].length_ticks, 120u);
  EXPECT_EQ(song.ticks_per_second, 240);
}

// With one tick per beat and one second per beat, MIDI ticks are seconds. The second note starts
// at 21,600,001 s, which is 5,184,000,240 song ticks at 240 per second, above the 4,294,967,295 a
// uint32_t holds. At 10 per second it is 216,000,010.
TEST(SongFromMidi, ATimePastTheSongsClockIsRefusedNotWrapped) {
  MidiTrack t;  // a note 6000 hours in: past 2^32 ticks at 240 per second
  t.tempo(0, 1000000).note(0, 0, 60, 1).note(6000 * 3600, 0, 62, 1);
  media::SongOptions o;
  o.ticks_per_second = 240;
  EXPECT_THROW(media::song_from_midi(media::read_midi(midi_file(0, 1, {t})), o), std::invalid_argument);
  o.ticks_per_second = 10;  // 600 hours hold in its ticks
  EXPECT_EQ(media::song_from_midi(media::read_midi(midi_file(0, 1, {t})), o).notes.at(1).start_tick,
            (6000u * 3600 + 1) * 10);  // after the first note's second
}

// Nine notes fill the nine voices, so the tenth has to take one. Key 60's own note-off comes only
// at MIDI tick 192, yet its note must end at tick 96, where the voice is taken. The stolen note
// still counts among the ten.
TEST(SongFromMidi, TenNotesAtOnceStealTheVoiceOfTheOldestAndChordsSpreadOverVoices) {
  MidiTrack t;
  for (uint8_t k = 0; k < 9; ++k) t.event(0, {0x90, static_cast<uint8_t>(60 + k), 90});
  t.event(96, {0x91, 40, 90});  // a tenth note on another channel, a beat later
  t.event(96, {0x81, 40, 0});
  for (uint8_t k = 0; k < 9; ++k) t.event(0, {0x80, static_cast<uint8_t>(60 + k), 0});
  media::SongReport r;
  const auto song = media::song_from_midi(media::read_midi(midi_file(0, 96, {t})), {}, &r);
  EXPECT_EQ(r.stolen, 1u);
  EXPECT_EQ(r.notes, 10u);
  std::array<int, 9> per_voice{};
  // A song note's channel is the voice it was given, 0 to 8, not its MIDI channel. That range
  // keeps the unchecked index inside the array.
  for (const auto& n : song.notes) ++per_voice[n.channel];
  for (int v = 0; v < 9; ++v) EXPECT_GE(per_voice[static_cast<size_t>(v)], 1) << v;
  // The stolen note is the first of the chord (key 60, voice 0), cut where the tenth begins.
  const auto& first = song.notes[0];
  EXPECT_EQ(first.key, 60);
  EXPECT_EQ(first.start_tick + first.length_ticks, song.notes.back().start_tick);
  EXPECT_EQ(song.notes.back().channel, first.channel);
  // Each voice gets a program change before its first note, to the instrument of its note.
  EXPECT_EQ(song.instruments.size(), 1u);  // program 0 of both channels: the piano family
}

// Volume 64 of 127 on channel 0 turns velocity 127 into 64. Channel index 9 is MIDI's percussion
// channel 10, where key 34 has no drum and is dropped even with percussion on.
TEST(SongFromMidi, PercussionIsPlayedWithDrumsOrDroppedAndVolumeScalesVelocity) {
  MidiTrack t;
  t.event(0, {0xB0, 7, 64}).note(0, 0, 60, 10, 127);
  t.note(0, 9, 36, 10).note(0, 9, 42, 10).note(0, 9, 34, 10);  // kick, hi-hat, no drum
  const auto midi = media::read_midi(midi_file(0, 96, {t}));
  media::SongReport mapped, dropped;
  const auto with = media::song_from_midi(midi, {}, &mapped);
  EXPECT_EQ(mapped.percussion_mapped, 2u);
  EXPECT_EQ(mapped.percussion_dropped, 1u);
  EXPECT_EQ(with.notes.size(), 3u);
  EXPECT_EQ(with.notes[0].velocity, 64);
  // A drum sounds at the key its own entry names, not at the MIDI key that selected it.
  EXPECT_EQ(with.notes[1].key, media::builtin_fm_drum(36)->key);
  media::SongOptions no_drums;
  no_drums.percussion = false;
  const auto without = media::song_from_midi(midi, no_drums, &dropped);
  EXPECT_EQ(dropped.percussion_dropped, 3u);
  EXPECT_EQ(without.notes.size(), 1u);
}

TEST(FmBank, ReadsIbkAndSbiAndRefusesOtherFiles) {
  std::vector<uint8_t> ibk = {'I', 'B', 'K', 0x1A};
  // Byte i of record p is (p + i) & 0x3F, so a wrong record or a shifted field shows up as a wrong
  // number. Program 5 has 5 in byte 0 and 5 + 3 = 8 in byte 3.
  for (int p = 0; p < 128; ++p)
    for (int i = 0; i < 16; ++i) ibk.push_back(static_cast<uint8_t>(i < 11 ? (p + i) & 0x3F : 0));
  // The 9-byte names of the 128 instruments follow the records, which brings the file to 4 + 2048
  // + 1152 = 3204 bytes.
  ibk.resize(ibk.size() + 128 * 9, 0);
  const auto bank = media::read_fm_bank(ibk);
  EXPECT_EQ(bank.programs[5].mod_characteristic, 5);
  EXPECT_EQ(bank.programs[5].car_level, 8);
  EXPECT_EQ(bank.programs[127].feedback_connection, (127 + 10) & 0x0F);

  std::vector<uint8_t> sbi(36, 0);  // sized first: GCC 12 warns falsely on growing a 4-byte list
  sbi[0] = 'S', sbi[1] = 'B', sbi[2] = 'I', sbi[3] = 0x1A;
  // The 16-byte record starts at offset 36, so its byte 4 is 0x14. An SBI holds a single
  // instrument, which the reader gives to programs 0 and 100 alike.
  for (int i = 0; i < 16; ++i) sbi.push_back(static_cast<uint8_t>(0x10 + i));
  const auto one = media::read_fm_bank(sbi);
  EXPECT_EQ(one.programs[0].record(), one.programs[100].record());
  EXPECT_EQ(one.programs[0].mod_attack_decay, 0x14);

  EXPECT_THROW(media::read_fm_bank({'I', 'B', 'K', 0x1A, 1, 2}), media::FmBankError);
  // This has the exact size of an IBK file but no signature, so size alone must not be enough.
  EXPECT_THROW(media::read_fm_bank(std::vector<uint8_t>(3204, 0)), media::FmBankError);
}

// Programs come in 16 families of eight. The first and last of a family must match, and each
// family must differ from the one before it; family 0 has none, hence the condition.
TEST(FmBank, BuiltInBankGivesEveryFamilyItsOwnSound) {
  const auto bank = media::builtin_fm_bank();
  for (int f = 0; f < 16; ++f) {
    EXPECT_EQ(bank.programs[static_cast<size_t>(8 * f)].record(),
              bank.programs[static_cast<size_t>(8 * f + 7)].record());
    if (f) {
      EXPECT_NE(bank.programs[static_cast<size_t>(8 * f)].record(),
                bank.programs[static_cast<size_t>(8 * f - 8)].record())
          << f;
    }
  }
}

}  // namespace
