// The CMF writer: the exact layout of header, instruments and music block, its refusals, and
// its songs as an independent player (libadplug's) reads them: every note starts and ends.
#include <gtest/gtest.h>

#include <adplug/cmf.h>
#include <adplug/fprovide.h>
#include <adplug/opl.h>

#include <map>
#include <stdexcept>

#include "media/cmf_writer.h"
#include "support/fixture.h"

namespace {

// Reads a little-endian word, so bytes 28h 00h give 0028h. There is no bounds check: at + 1 must
// lie inside the file.
uint16_t word_at(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

TEST(CmfWriter, WritesHeaderInstrumentsAndMusic) {
  media::CmfSong s;
  s.ticks_per_second = 120;
  s.ticks_per_quarter = 60;
  s.tempo = 500;
  s.title = "Titel";
  media::FmInstrument a, b;
  b.mod_characteristic = 0x31;
  b.feedback_connection = 0x0B;
  s.instruments = {a, b};
  // A program change is tick, channel, instrument; a note is tick, length, channel, key, velocity.
  // The third note starts at tick 10 but is listed after the one at tick 30, so the writer has to
  // order events by time itself.
  s.programs = {{0, 2, 1}};
  s.notes = {{0, 30, 2, 60, 100}, {30, 10, 2, 62, 90}, {10, 5, 9, 40, 127}};
  const std::vector<uint8_t> f = media::write_cmf(s);

  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "CTMF");
  EXPECT_EQ(word_at(f, 0x04), 0x0101);
  EXPECT_EQ(word_at(f, 0x0A), 60);
  EXPECT_EQ(word_at(f, 0x0C), 120);
  EXPECT_EQ(word_at(f, 0x0E), 0x28);
  // Reads up to the first zero byte, so the title needs its terminator. Five letters and that zero
  // are the 6 bytes between 28h and the instruments.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[0x28])), "Titel");
  // Offset 0 stands for a text that is absent, here the composer.
  EXPECT_EQ(word_at(f, 0x10), 0);
  EXPECT_EQ(word_at(f, 0x24), 2);
  EXPECT_EQ(word_at(f, 0x26), 500);
  // The table of channels in use has one byte per channel; only 2 and 9 carry events in this song.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(f[0x14 + c], (c == 2 || c == 9) ? 1 : 0) << c;

  const size_t ins = word_at(f, 0x06);
  EXPECT_EQ(ins, 0x28 + 6u);
  const auto rec = b.record();
  // Instrument records are 16 bytes each, so b, the second, lies at ins + 16 and the music begins
  // at ins + 32.
  EXPECT_EQ(
      std::vector<uint8_t>(f.begin() + static_cast<long>(ins) + 16, f.begin() + static_cast<long>(ins) + 32),
      std::vector<uint8_t>(rec.begin(), rec.end()));
  EXPECT_EQ(rec[0], 0x31);
  EXPECT_EQ(rec[10], 0x0B);

  const size_t music = word_at(f, 0x08);
  EXPECT_EQ(music, ins + 32);
  // Each event opens with the ticks since the previous one. The events fall at ticks 0, 0, 10, 15,
  // 30, 30, 40 and 40, which gives waits of 0, 0, 10, 5, 15, 0, 10 and 0.
  const std::vector<uint8_t> expected = {
      0x00, 0xC2, 0x01,       // program change first
      0x00, 0x92, 60,   100,  // note on
      0x0A, 0x99, 40,   127,  // tick 10
      0x05, 0x99, 40,   0,    // tick 15: ends with velocity 0
      0x0F, 0x92, 60,   0,    // tick 30: the end of one note comes before the next one starts
      0x00, 0x92, 62,   90,   0x0A, 0x92, 62, 0,  // tick 40
      0x00, 0xFF, 0x2F, 0x00,                     // end of track
  };
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(music), f.end()), expected);
}

TEST(CmfWriter, LongDeltasUseVariableLengthNumbersAndTheTrackEndsWhereAsked) {
  media::CmfSong s;
  s.instruments = {media::FmInstrument{}};
  s.notes = {{200, 16384, 0, 60, 1}};
  // The note ends at 200 + 16384 = 16584, so the asked length leaves a wait of 3416 ticks before
  // the end of the track.
  s.length_ticks = 20000;
  const std::vector<uint8_t> f = media::write_cmf(s);
  // 200 = 1 << 7 | 48h, 16384 = 1 << 14, 20000 - 16584 = 3416 = 1Ah << 7 | 58h.
  const std::vector<uint8_t> want = {0x81, 0x48, 0x90, 60,   1,    0x81, 0x80, 0x00,
                                     0x90, 60,   0,    0x9A, 0x58, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + word_at(f, 0x08), f.end()), want);
}

TEST(CmfWriter, RefusesWhatTheFormatCannotHold) {
  media::CmfSong ok;
  ok.instruments = {media::FmInstrument{}};
  // Each entry spoils one otherwise valid song in its own way, and the text names the entry when
  // the expected exception does not come.
  const struct Case {
    const char* what;
    std::function<void(media::CmfSong&)> change;
  } cases[] = {
      {"no instruments", [](media::CmfSong& s) { s.instruments.clear(); }},
      {"tick rate 0", [](media::CmfSong& s) { s.ticks_per_second = 0; }},
      {"channel 16",
       [](media::CmfSong& s) {
         s.notes.push_back({0, 1, 16, 60, 100});
       }},
      {"key 128",
       [](media::CmfSong& s) {
         s.notes.push_back({0, 1, 0, 128, 100});
       }},
      {"velocity 0",
       [](media::CmfSong& s) {
         s.notes.push_back({0, 1, 0, 60, 0});
       }},
      {"missing instrument",
       [](media::CmfSong& s) {
         s.programs.push_back({0, 0, 1});
       }},
      {"too long",
       [](media::CmfSong& s) {
         // Every wait but the first is 500 ticks and takes two bytes, plus three for the event.
         // With 18000 note ons and offs the music comes to about 90,000 bytes.
         for (uint32_t i = 0; i < 9000; ++i) s.notes.push_back({i * 1000, 500, 0, 60, 100});
       }},
      // What the reader could not read: a wait of five bytes, a time past 32 bits.
      {"a note after a wait of 2^28 ticks",
       [](media::CmfSong& s) {
         // The longest wait that fits four bytes of 7 bits is 2^28 - 1, so one tick more would
         // need a fifth byte.
         s.notes.push_back({media::kCmfMaxGapTicks + 1, 1, 0, 60, 100});
       }},
      {"the track's end 2^28 ticks after the last note",
       [](media::CmfSong& s) {
         s.notes.push_back({0, 1, 0, 60, 100});
         // The note ends at tick 1, which leaves a wait of kCmfMaxGapTicks + 1, just over the
         // limit.
         s.length_ticks = media::kCmfMaxGapTicks + 2;
       }},
      {"a note ending past 2^32 ticks",
       [](media::CmfSong& s) {
         // The bound stops the loop before the addition to at could wrap past 32 bits.
         for (uint32_t at = 0; at < UINT32_MAX - media::kCmfMaxGapTicks; at += media::kCmfMaxGapTicks)
           s.notes.push_back({at, 1, 0, 60, 100});
         // Starts at 2^32 - 11 and lasts 20 ticks, so its end would be 2^32 + 9; in 32 bits that
         // would wrap to 9.
         s.notes.push_back({UINT32_MAX - 10, 20, 0, 60, 100});
       }},
  };
  // The unspoiled song has to pass, or the refusals below would say nothing about the changes made
  // to it.
  EXPECT_NO_THROW(media::write_cmf(ok));
  media::CmfSong longest_wait = ok;
  longest_wait.notes.push_back({media::kCmfMaxGapTicks, 1, 0, 60, 100});
  const std::vector<uint8_t> f = media::write_cmf(longest_wait);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + word_at(f, 0x08), f.begin() + word_at(f, 0x08) + 4),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));  // the longest wait, in four bytes
  for (const Case& c : cases) {
    media::CmfSong s = ok;
    c.change(s);
    EXPECT_THROW(media::write_cmf(s), std::invalid_argument) << c.what;
  }
}

// Follows key-ons and key-offs of the nine melodic voices.
class RecordingOpl final : public Copl {
 public:
  void write(int reg, int val) override {
    // Registers B0h to B8h hold the key-on bit (20h) next to the block and the high frequency
    // bits. They are also rewritten while a note sounds, so only a change of that bit is counted.
    if (reg >= 0xB0 && reg <= 0xB8) {
      const int v = reg - 0xB0;
      const bool on = (val & 0x20) != 0;
      if (on && !keyed[v]) ++key_ons;
      if (!on && keyed[v]) ++key_offs;
      keyed[v] = on;
    }
  }
  void init() override {}
  bool keyed[9] = {};
  int key_ons = 0, key_offs = 0;
};

TEST(CmfWriter, AnotherPlayerPlaysEveryNoteToItsEnd) {
  media::CmfSong s;
  s.ticks_per_second = 50;
  s.instruments = {media::FmInstrument{}, media::FmInstrument{}};
  s.programs = {{0, 1, 1}};
  // Notes start every 10 ticks and last 8, moving round channels 0, 1 and 2. The last one runs
  // from tick 110 to 118, well before the end at 130.
  for (uint32_t i = 0; i < 12; ++i)
    s.notes.push_back({i * 10, 8, static_cast<uint8_t>(i % 3), static_cast<uint8_t>(50 + i), 100});
  s.length_ticks = 130;
  testing_support::TempDir dir;
  dir.write("song.cmf", media::write_cmf(s));

  RecordingOpl opl;
  CcmfPlayer player(&opl);
  ASSERT_TRUE(player.load((dir.path() / "song.cmf").string(), CProvider_Filesystem()));
  EXPECT_FLOAT_EQ(player.getrefresh(), 50.0f);
  // Each update plays the events of one moment; the player then waits 1 / getrefresh()
  // seconds. The update that meets the end of the song starts it over: what counts is the
  // state before it.
  double seconds = 0;
  RecordingOpl before_end = opl;
  // The cap ends the test even if the player never reports the end of the song.
  for (int updates = 0; updates < 1000; ++updates) {
    before_end = opl;
    // Leaves before the time is added, and before_end still holds the state from ahead of this
    // update. The sum is therefore the song's 130 ticks at 50 a second, 2.6 seconds.
    if (!player.update()) break;
    seconds += 1.0 / player.getrefresh();
  }
  EXPECT_EQ(before_end.key_ons, 12);
  EXPECT_EQ(before_end.key_offs, 12);
  for (bool k : before_end.keyed) EXPECT_FALSE(k);
  EXPECT_NEAR(seconds, 130 / 50.0, 1e-6);
}

}  // namespace
