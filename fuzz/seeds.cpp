// Writes the seed corpora of the fuzz targets: small valid inputs made by our own encoders,
// one directory per target under the directory given as the argument.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/cmf_writer.h"
#include "media/fm_bank.h"
#include "media/indexed_image.h"
#include "media/indexed_png.h"
#include "media/pack_bomb.h"
#include "media/pack_builder.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"
#include "media/rgb_png.h"
#include "media/sprite_sheet.h"
#include "media/test_media.h"
#include "media/voc_writer.h"
#include "media/zolkvar.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Low byte first, so 320 (0x0140) becomes 40 01. Signed fields are cast by the callers, and -1
// goes out as FF FF.
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Ties one target to its directory. Several objects may name the same target, since creating a
// directory that exists is no error; a second file of the same name replaces the first.
class Corpus {
 public:
  Corpus(const fs::path& root, const std::string& target) : dir_(root / target) {
    fs::create_directories(dir_);
  }
  void add(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path dir_;
};

// Test pictures: a gradient with a transparent hole, a sprite-like arrow, a thin band.
media::IndexedImage gradient(uint16_t w, uint16_t h) {
  media::IndexedImage img(w, h);
  // The sum is taken modulo 200 and raised by 1, so values stay in 1..200 and 0 is left to the
  // hole cut below. At x = 30, y = 10 the pixel is 10 + 20 + 1 = 31.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.at(x, y) = static_cast<uint8_t>((x / 3 + y * 2) % 200 + 1);
  // The hole spans the second quarter of each axis: for 40x30 that is columns 10..19 and rows
  // 7..14.
  for (uint32_t y = h / 4; y < h / 2; ++y)
    for (uint32_t x = w / 4; x < w / 2; ++x) img.at(x, y) = 0;
  return img;
}

// Fills the lower left triangle with 7 and its diagonal edge with 15; pixels above the diagonal
// keep what the image's constructor gave them.
media::IndexedImage arrow() {
  media::IndexedImage img(16, 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x <= y && x < 16; ++x) img.at(x, y) = x == y ? 15 : 7;
  return img;
}

// Shared by the two drawing targets and both container formats. The first two images are encoded
// with 0 as the transparent colour; the 320x8 gradient has the same kind of hole but is encoded
// without that option.
std::vector<Bytes> pksc_images() {
  const media::PkscOptions transparent{.transparent = uint8_t{0}};
  std::vector<Bytes> out;
  out.push_back(media::encode_pksc(arrow(), transparent));
  out.push_back(media::encode_pksc(gradient(40, 30), transparent));
  out.push_back(media::encode_pksc(gradient(320, 8)));
  out.push_back(media::encode_pksc(media::IndexedImage(300, 3, 9)));  // long fills
  return out;
}

// Crosses the four images with six placements, giving seed0 to seed23. Each input is five 16-bit
// words followed by the image, which therefore starts at byte 10.
void decode_frame_seeds(const fs::path& root) {
  Corpus c(root, "decode_frame");
  struct Placement {
    uint16_t x, y;
    int16_t num, den;
  };
  // The first four entries pair the corners of an area from row 32 to row 143 with the four sign
  // combinations of num and den; the last two shrink the image to 3/4 and 1/35.
  const Placement placements[] = {{0, 32, 1, 1},   {319, 32, 1, -1}, {319, 143, -1, -1},
                                  {0, 143, -1, 1}, {100, 60, 3, 4},  {150, 90, 1, 35}};
  // Counts across both loops, so no placement overwrites the seed of another image.
  int i = 0;
  for (const Bytes& image : pksc_images())
    for (const Placement& p : placements) {
      Bytes b;
      put16(b, p.x), put16(b, p.y), put16(b, static_cast<uint16_t>(p.num));
      put16(b, static_cast<uint16_t>(p.den)), put16(b, 0xFFFF);
      b.insert(b.end(), image.begin(), image.end());
      c.add("seed" + std::to_string(i++), b);
    }
}

// Like the decode_frame seeds, but with the clip window in the header too: nine words, so the
// image starts at byte 18.
void draw_sprite_seeds(const fs::path& root) {
  Corpus c(root, "draw_sprite");
  struct Placement {
    uint16_t x, y;
    int16_t num, den;
    uint16_t left, width, top, height;
  };
  // The second entry runs a 16x16 image over the right and bottom edges, and the third starts left
  // of and above the screen, with -5 stored as 65531. The last entry combines a 2/3 scale with a
  // small clip window.
  const Placement placements[] = {
      {100, 50, 1, 1, 0, 319, 0, 199},
      {310, 190, 1, 1, 0, 319, 0, 199},
      {static_cast<uint16_t>(-5), static_cast<uint16_t>(-3), 1, 1, 0, 319, 0, 199},
      {5, 50, 1, -1, 0, 319, 0, 199},
      {100, 10, -1, 1, 0, 319, 0, 199},
      {40, 40, 2, 3, 50, 100, 45, 60}};
  int i = 0;
  for (const Bytes& image : pksc_images())
    for (const Placement& p : placements) {
      Bytes b;
      put16(b, p.x), put16(b, p.y), put16(b, static_cast<uint16_t>(p.num));
      put16(b, static_cast<uint16_t>(p.den)), put16(b, p.left), put16(b, p.width);
      put16(b, p.top), put16(b, p.height), put16(b, 0xFFFF);
      b.insert(b.end(), image.begin(), image.end());
      c.add("seed" + std::to_string(i++), b);
    }
}

// The size test must come first: for a string shorter than the tail the subtraction would wrap and
// compare would throw std::out_of_range.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is returned.
// "introgra/v2intro1.ani" gives "v2intro1.ani".
std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The synthetic media set of the whole-run tests: every medium the title sequence reads.
void media_seeds(const fs::path& root) {
  // Built once and used twice: as single files for the format targets and, further down, as the
  // members of a full pack.
  const std::vector<media::PackSource::File> files = media::build_test_media();
  Corpus ani(root, "ani"), sheet(root, "sheet"), pic(root, "pic"), cmf(root, "cmf"), voc(root, "voc"),
      config(root, "config");
  for (const auto& f : files) {
    const std::string name = base_name(f.path);
    if (ends_with(name, ".ani")) ani.add(name, f.data);
    else if (ends_with(name, ".gra")) sheet.add(name, f.data);
    else if (ends_with(name, ".pic")) pic.add(name, f.data);
    else if (ends_with(name, ".cmf")) {
      // Two targets take a CMF file as their input, so each song goes into both corpora.
      cmf.add(name, f.data);
      Corpus(root, "song_export").add(name, f.data);
    } else if (ends_with(name, ".voc")) voc.add(name, f.data);
    else if (name == "ZOLKVAR.DAT") config.add(name, f.data);
  }
  // The configuration file stays outside the pack. It is matched by its whole path here, but by
  // its base name in the loop above.
  media::PackSource source;
  for (const auto& f : files)
    if (f.path != "ZOLKVAR.DAT") source.files.push_back(f);
  const Bytes pack = media::build_pack(source);
  Corpus(root, "pack").add("zolkdata.PC", pack);
  Corpus(root, "pack_reader").add("zolkdata.PC", pack);
  // A small pack with a file in the game directory, one without extension and long names.
  media::PackSource small;
  // The last member has no bytes at all, and together with the empty directory below it covers
  // entries without content.
  small.files = {{"readme", {1, 2, 3}},
                 {"introgra/v2intro1.ani", {4, 5}},
                 {"introgra/v2intro2.ani", {6}},
                 {"introgra/averylongname.pic", {7, 8, 9, 10}},
                 {"songs/v2intro.cmf", {}}};
  small.dirs = {"empty"};
  Corpus(root, "pack").add("small.PC", media::build_pack(small));
  Corpus(root, "pack_reader").add("small.PC", media::build_pack(small));
  // Every directory sharing one block of names: 18 million members in 51 KB.
  Corpus(root, "pack_reader")
      .add("bomb.PC", media::pack_bomb({.dirs = 3000, .names = 6000, .member_bytes = 16}));
}

void more_pictures(const fs::path& root) {
  Corpus c(root, "pic");
  // The picture is the same each time and only the code count changes, so the three files differ
  // in how they are packed, not in what they show.
  for (size_t codes : {size_t{4}, size_t{8}, size_t{20}})
    c.add("gradient" + std::to_string(codes) + ".pic",
          media::encode_pic(gradient(320, 200), media::test_picture_palette(), {.code_count = codes}));
}

void more_containers(const fs::path& root) {
  media::DacPalette palette{};
  // VGA DAC components have six bits, so the ramp wraps at 64 and stays within 0..63.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  Corpus(root, "ani").add("gradients.ani", media::build_ani(palette, pksc_images()));
  Corpus(root, "sheet").add("gradients.gra", media::build_sprite_sheet(pksc_images()));
}

void more_configs(const fs::path& root) {
  Corpus c(root, "config");
  // All three keys are present here; the next file gives MUSIK two different values and leaves
  // SB_INT out.
  c.add("reordered", media::write_zolkvar({{"MUSIK", 0}, {"SB_INT", 13}, {"SB_IO", 0x0D0D}}));
  c.add("twice", media::write_zolkvar({{"MUSIK", 1}, {"MUSIK", 0}, {"SB_IO", 0x220}}));
}

void more_voices(const fs::path& root) {
  Corpus c(root, "voc");
  std::vector<uint8_t> samples(300);
  // A sawtooth from 108 to 147 around 128, the midpoint of unsigned 8-bit sound.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i % 40) - 20);
  const uint8_t tc = media::voc_time_constant(11025);
  // Block order matters in a VOC file. The repeat pair encloses the first sound and the silence,
  // the extended block applies to the sound right after it, and a continuation carries no rate of
  // its own but goes on with that of the sound before it.
  c.add("blocks.voc",
        media::VocBuilder()
            .text("zolk")
            .marker(7)
            .repeat_start(2)
            .sound(samples, tc)
            .silence(400, tc)
            .repeat_end()
            .extended(0xD000, 0, 0)
            .sound(samples, tc)
            .continuation(samples)
            .new_format(samples, 8000, 8, 1, 0)
            .finish());
  // A repeat count of 0xFFFF means without end in this format, so playback of this file ends only
  // through the time limit of the voc target.
  c.add("endless.voc", media::VocBuilder().repeat_start(0xFFFF).sound(samples, tc).repeat_end().finish());
}

void more_songs(const fs::path& root) {
  media::CmfSong song;
  song.instruments.resize(3);
  // Bit 0 selects the additive connection of the two FM operators, so this instrument differs from
  // its neighbours in how it makes its tone.
  song.instruments[1].feedback_connection = 0x01;
  // In rhythm mode CMF channels 11 to 15 are percussion, so the loop below, with channels 11 and
  // 15, writes both melodic and percussion notes.
  song.rhythm_mode = true;
  song.programs = {{0, 1, 1}, {10, 2, 2}};
  // Notes are appended channel by channel, so the list is not in time order: channel 0 ends with a
  // start at 120 and channel 1 begins at 1. The last note, k = 5 on channel 15, starts at 135 with
  // key 48 + 15 + 15 = 78.
  for (uint8_t ch : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{11}, uint8_t{15}})
    for (uint32_t k = 0; k < 6; ++k)
      song.notes.push_back({k * 24 + ch, 20, ch, static_cast<uint8_t>(48 + k * 3 + ch), 90});
  song.title = "zolk";
  Corpus(root, "cmf").add("rhythm.cmf", media::write_cmf(song));
  Corpus(root, "song_export").add("rhythm.cmf", media::write_cmf(song));
}

// A Standard MIDI File of one track: events as (delta, bytes), tempo 1 s per quarter.
Bytes midi_file(uint16_t division, const std::vector<std::pair<uint32_t, Bytes>>& events) {
  // MIDI variable-length number: groups of seven bits are collected lowest first and written in
  // reverse, with the top bit set on all but the last byte. 1440000 becomes D7 F2 00. Five groups
  // are enough for 32 bits.
  auto vlq = [](Bytes& b, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    while (v >>= 7) tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) b.push_back(tmp[--n]);
  };
  Bytes track;
  vlq(track, 0);
  // 0F 42 40 is 1000000 microseconds per quarter note. With a division of 1, one tick is therefore
  // one second, which lets the long-gap seeds below give their deltas in seconds.
  track.insert(track.end(), {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
  for (const auto& [delta, bytes] : events) {
    vlq(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
  }
  // The end-of-track event must be in place before the length is taken below, because the chunk
  // length includes it.
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // Header chunk of six data bytes: format 0, one track, then the division. MIDI files store these
  // numbers high byte first, unlike put16.
  Bytes f = {'M',
             'T',
             'h',
             'd',
             0,
             0,
             0,
             6,
             0,
             0,
             0,
             1,
             static_cast<uint8_t>(division >> 8),
             static_cast<uint8_t>(division),
             'M',
             'T',
             'r',
             'k'};
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(track.size() >> shift));
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

// The parameter bytes of song build's target (percussion, clock) before a MIDI file.
Bytes with_song_params(uint8_t flags, uint16_t clock, const Bytes& midi) {
  // The clock is stored less 10, low byte first: 240 gives E6 00 and 96 gives 56 00. A clock below
  // 10 would wrap round to a large value.
  Bytes b = {flags, static_cast<uint8_t>(clock - 10), static_cast<uint8_t>((clock - 10) >> 8)};
  b.insert(b.end(), midi.begin(), midi.end());
  return b;
}

void midi_seeds(const fs::path& root) {
  Corpus c(root, "midi");
  std::vector<std::pair<uint32_t, Bytes>> tune;
  // Each round changes the program, starts a melody note and a drum on the tenth channel, ends the
  // melody note 24 ticks later and sets the volume. The drum gets no note-off. At k = 7 the data
  // bytes reach 67 for the key and 116 for the volume, still within MIDI's limit of 127.
  for (uint8_t k = 0; k < 8; ++k) {
    tune.push_back({k ? 12u : 0u, {0xC0, static_cast<uint8_t>(k * 9)}});
    tune.push_back({0, {0x90, static_cast<uint8_t>(60 + k), 100}});
    tune.push_back({0, {0x99, static_cast<uint8_t>(36 + k), 90}});
    tune.push_back({24, {0x80, static_cast<uint8_t>(60 + k), 0}});
    tune.push_back({0, {0xB0, 7, static_cast<uint8_t>(60 + k * 8)}});
  }
  c.add("tune.mid", with_song_params(0, 240, midi_file(48, tune)));
  // The same tune as above, so only the flag and the clock differ between the two seeds.
  c.add("drums-dropped.mid", with_song_params(1, 96, midi_file(48, tune)));
  // Shaped like the findings: 400 hours between two notes (more than a CMF wait holds at 240
  // ticks per second) and a note 6000 hours in (past the song's 32-bit clock).
  for (const auto& [name, gap] : {std::pair<const char*, uint32_t>{"gap-400h.mid", 400 * 3600},
                                  std::pair<const char*, uint32_t>{"late-6000h.mid", 6000 * 3600}})
    c.add(
        name,
        with_song_params(
            0, 240,
            midi_file(
                1, {{0, {0x90, 60, 100}}, {1, {0x80, 60, 0}}, {gap, {0x90, 62, 100}}, {1, {0x80, 62, 0}}})));
}

void fm_bank_seeds(const fs::path& root) {
  Corpus c(root, "fm_bank");
  const media::FmBank bank = media::builtin_fm_bank();
  // An IBK file holds its signature, then the 128 instrument records, then the 128 names in the
  // same order, which is why records and names are written in two separate loops.
  Bytes ibk = {'I', 'B', 'K', 0x1A};
  for (const auto& ins : bank.programs) {
    const auto r = ins.record();
    ibk.insert(ibk.end(), r.begin(), r.end());
  }
  for (int i = 0; i < 128; ++i) {
    const std::string name = "prog" + std::to_string(i);
    // Names are fixed fields of nine bytes padded with zeros; the longest, "prog127", takes seven
    // and still leaves a terminator.
    Bytes field(9, 0);
    std::copy(name.begin(), name.end(), field.begin());
    ibk.insert(ibk.end(), field.begin(), field.end());
  }
  c.add("builtin.ibk", ibk);
  Bytes sbi = {'S', 'B', 'I', 0x1A};
  // The four signature bytes are followed by a 32-byte name, left as zeros, so the instrument
  // record starts at byte 36.
  sbi.resize(36, 0);
  const auto r = bank.programs[24].record();
  sbi.insert(sbi.end(), r.begin(), r.end());
  c.add("guitar.sbi", sbi);
}

void voc_decode_seeds(const fs::path& root) {
  Corpus c(root, "voc_decode");
  std::vector<uint8_t> samples(200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i % 50) - 25);
  const uint8_t tc = media::voc_time_constant(11025);
  // The plain case from the complete writer; the files after it are put together block by block to
  // reach the other block types.
  c.add("speech.voc", media::write_voc(samples, 11025));
  // The last block claims 16-bit stereo, four bytes per frame, so its 400 bytes make 100 frames.
  // Rate, sample width and channel count all change within one file.
  c.add("blocks.voc",
        media::VocBuilder()
            .sound(samples, tc)
            .silence(300, tc)
            .continuation(samples)
            .new_format(samples, 8000, 8, 1, 0)
            .new_format(Bytes(samples.size() * 2, 7), 22050, 16, 2, 4)
            .finish());
  // Shaped like the finding: a thousand silences of 65536 samples in 7 KB.
  media::VocBuilder silences;
  silences.sound(samples, tc);
  // 65536 is the longest silence one block can state, since the length is stored less one in 16
  // bits. A thousand of them at 11025 Hz last about 99 minutes.
  for (int i = 0; i < 1000; ++i) silences.silence(65536, tc);
  c.add("silences.voc", silences.finish());
}

// A sound file in `format` written by libsndfile: a second of a rising tone at `rate_hz`.
Bytes sound_file(int format, int rate_hz, int channels, int frames) {
  // Stands in for a file: libsndfile hands the address of this object back to each callback below
  // as its user pointer, so the object must live until sf_close.
  struct Memory {
    Bytes bytes;
    sf_count_t pos = 0;
  } m;
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) { return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes.size()); };
  io.seek = [](sf_count_t offset, int whence, void* u) {
    Memory& mm = *static_cast<Memory*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0
        : whence == SEEK_CUR                   ? mm.pos
                                               : static_cast<sf_count_t>(mm.bytes.size());
    // A position before the start is raised to 0, while one past the end is kept; read and write
    // each deal with that case.
    mm.pos = std::max<sf_count_t>(0, base + offset);
    return mm.pos;
  };
  io.read = [](void* ptr, sf_count_t count, void* u) {
    Memory& mm = *static_cast<Memory*>(u);
    // If the position lies past the end the difference is negative, and the clamp turns it into a
    // read of 0 bytes, which means end of file.
    const sf_count_t n = std::clamp<sf_count_t>(static_cast<sf_count_t>(mm.bytes.size()) - mm.pos, 0, count);
    std::copy_n(mm.bytes.begin() + mm.pos, n, static_cast<uint8_t*>(ptr));
    mm.pos += n;
    return n;
  };
  io.write = [](const void* ptr, sf_count_t count, void* u) {
    Memory& mm = *static_cast<Memory*>(u);
    // The buffer grows only when the write reaches past its end, so going back to rewrite a header
    // leaves the sound after it alone. Any gap left by a seek is filled with zeros.
    if (mm.pos + count > static_cast<sf_count_t>(mm.bytes.size()))
      mm.bytes.resize(static_cast<size_t>(mm.pos + count));
    std::copy_n(static_cast<const uint8_t*>(ptr), count, mm.bytes.begin() + mm.pos);
    mm.pos += count;
    return count;
  };
  io.tell = [](void* u) { return static_cast<Memory*>(u)->pos; };
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
  // An empty result means that libsndfile could not open the format for writing.
  if (!f) return {};
  std::vector<short> pcm(static_cast<size_t>(frames) * channels);
  // Rises by 37 per sample from -10000 and starts again before reaching 10000. With two channels
  // neighbouring values go to left and right, as the samples are interleaved.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>((i * 37) % 20000 - 10000);
  sf_writef_short(f, pcm.data(), frames);
  // Closing flushes the encoder and completes the header, so the bytes may only be taken
  // afterwards.
  sf_close(f);
  return m.bytes;
}

void voice_encode_seeds(const fs::path& root) {
  Corpus c(root, "voice_encode");
  // Puts the byte that picks the rate in front of the sound file.
  auto add = [&c](const std::string& name, uint8_t rate_pick, const Bytes& file) {
    Bytes b = {rate_pick};
    b.insert(b.end(), file.begin(), file.end());
    c.add(name, b);
  };
  add("tone.wav", 2, sound_file(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 2000));
  add("stereo.aiff", 1, sound_file(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 1500));
  add("tone.flac", 3, sound_file(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 3000));
  add("tone.ogg", 0, sound_file(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16000, 1, 3000));
  // Shaped like the findings: a FLAC whose header claims 200 million frames and one that
  // claims none (STREAMINFO's 36-bit count at bytes 21..25), and a sound at 44 Hz that would
  // be resampled 250-fold.
  Bytes flac = sound_file(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 3000);
  // Also skips both edits when no FLAC could be made and the buffer is empty; the highest byte
  // touched is 25.
  if (flac.size() > 26) {
    const uint64_t claimed = 200000000;
    // Only the low four bits of byte 21 belong to the frame count; the high four are part of the
    // sample width and must survive. 200000000 is 0x0BEBC200, so bytes 22 to 25 become 0B EB C2
    // 00.
    flac[21] = static_cast<uint8_t>((flac[21] & 0xF0) | (claimed >> 32));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    add("claims-200M-frames.flac", 2, flac);
    // A count of 0 stands for an unknown length in FLAC, so a reader can't learn the size from the
    // header.
    for (int i = 0; i < 4; ++i) flac[22 + i] = 0;
    flac[21] &= 0xF0;
    add("claims-no-frames.flac", 2, flac);
  }
  // 40000 frames at 44 Hz are about 15 minutes of sound from a very small file.
  add("slow-44hz.wav", 4, sound_file(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44, 1, 40000));
}

void settings_seeds(const fs::path& root) {
  Corpus c(root, "settings");
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  c.add("all.conf",
        text("# mine\nscale = 3\nfullscreen = yes\nvolume = 70\ncapture-dir = ~/shots\nmute = off\n"));
  // The NUL that separates the two files is added as a counted string, because one written inside
  // a literal would end the text there.
  c.add("with-dirs",
        text(std::string("scale=2\n", 8) + std::string(1, '\0') +
             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
  // Shaped like the finding: an unknown key holding a terminal escape.
  c.add("escape.conf", text("\x1b]0;title\x07 = 1\n"));
}

void keys_seeds(const fs::path& root) {
  Corpus c(root, "keys");
  // Besides ordinary lines the script has the comment sign used as a key, a key given as a number,
  // and a last line whose leading 5 is lower than the 40 before it.
  const std::string script =
      "# comment\n0 key Enter\n10 key m\n12 key #\n20 mouse 160 100\n21 buttons 1\n22 buttons 0\n"
      "30 key 0x011B\n40 key F10\n5 key Space\n";
  c.add("script.keys", Bytes(script.begin(), script.end()));
}

void png_seeds(const fs::path& root) {
  Corpus c(root, "png");
  // The PNG writers take a path, so their files go to a directory beside the corpora and not into
  // png itself, where they would count as seeds without a parameter byte.
  const fs::path scratch = root / ".png-scratch";
  fs::create_directories(scratch);
  // The target looks at bit 0 of the limit byte: 0 allows 320x200 and 1 allows 4096x4096. Both
  // pictures fit within either limit.
  auto add_file = [&c](const std::string& name, uint8_t limit, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    Bytes b = {limit};
    b.insert(b.end(), std::istreambuf_iterator<char>(in), {});
    c.add(name, b);
  };
  media::DacPalette pal{};
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>((i * 7) % 64);
  std::string error;
  // If the writer fails, this seed is left out and the rest are still made.
  if (media::write_indexed_png((scratch / "indexed.png").string(), gradient(40, 30), pal, &error))
    add_file("indexed.png", 0, scratch / "indexed.png");
  std::vector<uint32_t> rgb(32 * 24);
  // The product outgrows 24 bits before the last pixel, so the mask keeps each value in the range
  // of an RGB colour.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint32_t>(i * 0x010203u) & 0xFFFFFF;
  if (media::write_rgb_png((scratch / "rgb.png").string(), 32, 24, rgb, &error))
    add_file("rgb.png", 1, scratch / "rgb.png");
  fs::remove_all(scratch);
}

// check's inputs: the file's name as the program names it, a newline, the file.
void check_seeds(const fs::path& root) {
  Corpus c(root, "check");
  // The full path goes into the input, while only its last part names the seed, because a slash
  // there would point into a directory that was not created.
  auto add = [&c](const std::string& path, const Bytes& bytes) {
    Bytes b(path.begin(), path.end());
    b.push_back('\n');
    b.insert(b.end(), bytes.begin(), bytes.end());
    c.add(base_name(path), b);
  };
  for (const auto& f : media::build_test_media()) add(f.path, f.data);
  std::vector<uint8_t> samples(300, 140);
  const uint8_t tc = media::voc_time_constant(11025);
  // Shaped like the findings: speech repeated for ever, and fourteen hours of silence.
  add("samples/intro.voc", media::VocBuilder().repeat_start(0xFFFF).sound(samples, tc).repeat_end().finish());
  media::VocBuilder silence;
  silence.sound(samples, tc);
  // A time constant of 0 is the slowest rate, 1000000 / 256 or about 3906 Hz. 3000 blocks of 65536
  // samples then last about 50300 seconds, close to 14 hours.
  for (int i = 0; i < 3000; ++i) silence.silence(65536, 0);
  Bytes long_silence = silence.finish();
  // The path line is built by hand because add would name the seed intro.voc and so replace the
  // endless one written just above.
  Bytes named = {'s', 'a', 'm', 'p', 'l', 'e', 's', '/', 'i', 'n', 't', 'r', 'o', '.', 'v', 'o', 'c', '\n'};
  named.insert(named.end(), long_silence.begin(), long_silence.end());
  c.add("silence-14h.voc", named);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: zolk_fuzz_seeds CORPUS_DIR\nWrites the fuzz targets' seed inputs, made by our encoders, into "
      "CORPUS_DIR/TARGET/.\n";
  // Help has to be tested before the check for options, which would refuse it for its leading
  // dash.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  // An option is never taken as the folder to write into (a test runner's --gtest_* flag made one).
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 64;
  }
  const fs::path root = argv[1];
  // The order of these calls is free: each function creates the directories it needs, and those
  // that share a corpus add their files under their own names.
  decode_frame_seeds(root);
  draw_sprite_seeds(root);
  media_seeds(root);
  more_pictures(root);
  more_containers(root);
  more_configs(root);
  more_voices(root);
  more_songs(root);
  midi_seeds(root);
  fm_bank_seeds(root);
  voc_decode_seeds(root);
  voice_encode_seeds(root);
  settings_seeds(root);
  keys_seeds(root);
  png_seeds(root);
  check_seeds(root);
  return 0;
}
