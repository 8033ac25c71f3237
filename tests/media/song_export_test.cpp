// Songs back to MIDI: read_cmf is the CMF writer's inverse, and a song exported as MIDI with
// its bank builds again into the same notes at the same times on the same instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "media/cmf_reader.h"
#include "media/demo_media.h"
#include "media/fm_bank.h"
#include "media/midi_reader.h"
#include "media/midi_writer.h"
#include "media/song_from_midi.h"
#include "support/midi_builder.h"

namespace {

using testing_support::midi_file;
using testing_support::MidiTrack;

// Every note as start, length, key, velocity and its instrument's record, in order.
using NoteKey = std::tuple<uint32_t, uint32_t, uint8_t, uint8_t, std::array<uint8_t, 16>>;

std::vector<NoteKey> note_keys(const media::CmfSong& song) {
  std::vector<NoteKey> out;
  for (const auto& n : song.notes) {
    uint8_t instrument = 0;  // the channel's last program change at or before the note
    for (const auto& p : song.programs)
      if (p.channel == n.channel && p.tick <= n.start_tick) instrument = p.instrument;
    out.emplace_back(n.start_tick, n.length_ticks, n.key, n.velocity,
                     song.instruments.at(instrument).record());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The song built again from its export, as song build does with --bank OUT.ibk --clock.
media::CmfSong built_again(const media::CmfSong& song) {
  media::SongOptions options;
  options.bank = media::read_fm_bank(media::write_ibk(song.instruments));
  options.ticks_per_second = song.ticks_per_second;
  return media::read_cmf(
      media::write_cmf(media::song_from_midi(media::read_midi(media::write_midi(song)), options)));
}

TEST(SongExport, TheDemoSongBuildsAgainIntoTheSameNotes) {
  std::vector<uint8_t> cmf;
  for (const auto& f : media::demo_media_files())
    if (f.path == "songs/v2intro.cmf") cmf = f.data;
  ASSERT_FALSE(cmf.empty());
  const media::CmfSong song = media::read_cmf(cmf);
  ASSERT_GT(song.notes.size(), 100u);
  EXPECT_EQ(media::write_cmf(song), cmf) << "read_cmf is not the writer's inverse";
  EXPECT_EQ(note_keys(built_again(song)), note_keys(song));
}

TEST(SongExport, ASongOfStolenVoicesProgramChangesAndChannelTenBuildsAgain) {
  // Eleven notes at once (two voices stolen), instruments changing mid-song, and a melodic
  // channel 10 in the CMF, which the export must not let song build take for percussion.
  MidiTrack t;
  t.event(0, {0xC0, 3}).event(0, {0xC1, 17});
  for (uint8_t k = 0; k < 11; ++k)
    t.event(0, {static_cast<uint8_t>(0x90 | (k % 2)), uint8_t(50 + k), uint8_t(60 + k)});
  t.event(240, {0x80, 50, 0});
  for (uint8_t k = 1; k < 11; ++k) t.event(0, {static_cast<uint8_t>(0x80 | (k % 2)), uint8_t(50 + k), 0});
  t.event(0, {0xC0, 40}).note(10, 0, 72, 1000, 127).note(3, 1, 30, 7, 1);
  media::SongOptions options;
  options.ticks_per_second = 500;
  media::CmfSong song = media::song_from_midi(media::read_midi(midi_file(0, 480, {t})), options);
  for (auto& n : song.notes)
    if (n.key == 72) n.channel = 9;
  song.programs.push_back({0, 9, static_cast<uint8_t>(song.instruments.size() - 1)});
  const media::CmfSong back = built_again(media::read_cmf(media::write_cmf(song)));
  EXPECT_EQ(note_keys(back), note_keys(media::read_cmf(media::write_cmf(song))));
}

TEST(SongExport, RefusesWhatItCannotRead) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {{"not CMF", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "CTMF"},
               {"cut header", {'C', 'T', 'M', 'F', 1, 1}, "CTMF"}};
  for (const auto& c : cases) {
    try {
      media::read_cmf(c.bytes);
      ADD_FAILURE() << c.name << " was read";
    } catch (const media::CmfReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // A music block cut inside an event.
  std::vector<uint8_t> cmf;
  for (const auto& f : media::demo_media_files())
    if (f.path == "songs/v2intro.cmf") cmf = f.data;
  cmf.resize(cmf.size() - 2);
  EXPECT_THROW(media::read_cmf(cmf), media::CmfReadError);
}

}  // namespace
