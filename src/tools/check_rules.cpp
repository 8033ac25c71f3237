/*
 * Judges a media set that has already been read and returns a row per file together with findings
 * graded as error, warning or note. One Checker passes over configuration, sources, song,
 * animations, speech, sheets, picture and memory, collecting into a shared result. For some checks
 * it asks the program's own decoders what they would draw; stream faults come from a separate walk
 * of the image data. The animations must come before the picture, whose palette is compared with
 * theirs, and the configuration must come first, since the final sorting takes the first row for
 * it.
 */
#include "tools/check_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "gfx/picture.h"
#include "gfx/pksc.h"
#include "gfx/screen.h"
#include "media/pksc_encoder.h"
#include "media/zolkvar.h"
#include "pc/cmf_track.h"
#include "tools/decode_memory.h"
#include "tools/pksc_walk.h"
#include "tools/program_sandbox.h"

namespace tools {

bool CheckResult::has_errors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.level == Finding::Level::kError; });
}

namespace {

using Bytes = std::vector<uint8_t>;
using Level = Finding::Level;

constexpr uint32_t kAnimHeadBytes = 50000;  // load_anim reads this much
constexpr uint32_t kScreenBytes = 64000;
constexpr int kBandRows = 112;   // rows 32..143, what the credits passes show
constexpr int kFrameRows = 168;  // rows 32..199
constexpr int kPointerSide = 16;
constexpr int kZoomRows = 176;  // zoomed images are centred on rows 0..175
constexpr const char* kNotFoundStops =
    "not found: the program stops with 'Datei nicht gefunden' (exit code 3)";

// Little-endian, and 0 when the two bytes are not both inside the file, so offsets from a damaged
// file can be looked up without a test at each call. Bytes 34h 12h give 1234h.
uint32_t u16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }
uint32_t u32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? u16(b, at) | u16(b, at + 2) << 16 : 0; }

std::string num(uint64_t v) { return std::to_string(v); }

std::string text_of(const std::array<uint8_t, 3>& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// "3, 17-20, 41" from a sorted set of entry numbers.
std::string ranges(const std::vector<int>& v) {
  std::string out;
  // Expects ascending numbers without repeats. From i, j runs to the end of an unbroken row: 17,
  // 18, 19, 20 gives 17-20, while a lone 41 has j == i and stays plain. The next round starts
  // behind j; an empty list gives an empty text.
  for (size_t i = 0; i < v.size();) {
    size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += num(static_cast<uint64_t>(v[i])) + (j > i ? "-" + num(static_cast<uint64_t>(v[j])) : "");
    i = j + 1;
  }
  return out;
}

// ok and walk are set independently: a stream can be walked although its header was refused.
// report_images sorts the images by walk, while the sizes in the listing come from the header.
struct Image {
  bool ok = false;  // a PKSC header the size query accepts
  uint16_t width = 0, height = 0;
  uint32_t offset = 0, bytes = 0;  // where it lies in its file, how far it can run
  PkscWalk walk;                   // its stream as the decoder reads it
};

// Where a caller addresses an image: `near`, within the block's first 64 KiB by the low 16
// bits of its offset (so the decoder stops at byte 65536), or by a far pointer normalised to
// the image (a whole segment from its paragraph). `head` bytes of the file are in memory.
// An offset past 4 GiB - 64 KiB (only in damaged files) ends its window at the 32-bit end.
uint32_t window_end(uint32_t offset, bool near) {
  // For a far image at offset 70005 the paragraph starts at 70000, so the window ends at 70000 +
  // 65536 = 135536. The sum is made in 64 bits because near the top of the range it would wrap to
  // a small number.
  return near ? 0x10000u
              : static_cast<uint32_t>(std::min<uint64_t>((offset & ~15u) + uint64_t{0x10000}, UINT32_MAX));
}

// An animation's table as far as it could be read. entries counts the table's slots, of which the
// first belongs to the palette and the last is not read as a frame, so ten entries mean eight
// frames. While ok is false the frames are empty and the palette must not be used.
struct Ani {
  bool ok = false;
  uint32_t entries = 0;
  uint32_t palette_at = 0;
  media::DacPalette palette{};
  std::vector<Image> frames;
};

// Holds the set by reference, so the set must outlive it, and gathers everything in result_. run
// moves that result out, which makes a Checker good for one run.
class Checker {
 public:
  explicit Checker(const MediaSet& set) : set_(set) {}

  CheckResult run();

 private:
  void add(Level level, const std::string& file, const std::string& text) {
    result_.findings.push_back({level, file, text});
  }
  const ReadFile* file(const std::string& path) const {
    for (const auto& f : set_.files)
      if (f.path == path) return &f;
    return nullptr;
  }
  const ReadFile* present(const std::string& path) const {
    const ReadFile* f = file(path);
    return f && f->origin != ReadFile::Origin::kMissing ? f : nullptr;
  }
  void summary(const std::string& path, const std::string& what);
  // The file's bytes; a missing file gets an empty summary row and the finding `why`.
  const Bytes* require(const std::string& path, Level level, const std::string& why) {
    // The pointer leads into set_ and is not a copy. After a null return the caller has nothing
    // left to report, since row and finding are already made.
    if (const ReadFile* f = present(path)) return &f->bytes;
    summary(path, "");
    add(level, path, why);
    return nullptr;
  }
  // Reports a file the program reads with a 16-bit length; true when it is too long.
  bool over_16_bit_length(const std::string& path, const Bytes& b, const char* what) {
    // A file of 65636 bytes would be read as one of 100, the remainder modulo 65536.
    if (b.size() <= 0xFFFF) return false;
    add(Level::kError, path,
        "is " + num(b.size()) + " bytes; " + what +
            " is at most 65535 (only the length modulo 65536 is read)");
    return true;
  }

  void check_config();
  void check_sources();
  void check_song();
  void check_speech();
  Ani read_ani(const std::string& path, bool near);
  // Every image's stream checked whole: magic, header opcode, its end within what the program
  // addresses, and its drawn size against the place it is drawn in.
  void report_images(const std::string& path, const std::vector<Image>& images, const char* noun, bool near,
                     int first_number, int max_rows, int max_span, bool zoomed = false);
  void check_anims();
  Image sheet_image(const std::string& path, const Bytes& b, int index);
  void check_sheets();
  void check_picture();
  void check_memory();
  std::vector<uint8_t> decode_frame_pixels(const Bytes& image);  // 64000 screen bytes

  const MediaSet& set_;
  CheckResult result_;
  // Holds just the animations whose table and palette could be read, so finding a name here means
  // both may be used.
  std::map<std::string, Ani> anis_;
  DecodeMemory box_;
};

void Checker::summary(const std::string& path, const std::string& what) {
  const ReadFile* f = file(path);
  std::string origin = "missing";
  if (f && f->origin == ReadFile::Origin::kPack) origin = "pack";
  if (f && f->origin == ReadFile::Origin::kLoose) origin = "loose";
  result_.files.push_back({path, origin, what});
}

// Every way through adds exactly one row for the configuration, which run relies on when it takes
// the first row. Missing and empty are kept apart because the program ends with different exit
// codes, 3 and 2.
void Checker::check_config() {
  const std::string& name = set_.config_name;
  if (!set_.config) {
    result_.files.push_back({name, "missing", ""});
    add(Level::kError, name,
        "cannot be opened (it is always read as a loose file); the program stops at once with exit code 3");
    return;
  }
  const Bytes& b = *set_.config;
  result_.files.push_back({name, "loose", num(b.size()) + " bytes"});
  if (b.empty()) {
    add(Level::kError, name, "is empty; the program stops with 'Zuwenig Speicher' (exit code 2)");
    return;
  }
  size_t trailing = 0;
  const auto vars = media::read_zolkvar(b, &trailing);
  // Returns an optional so that a variable holding 0 is not mistaken for a missing one; MUSIK = 0
  // is allowed. With a repeated name the first record counts.
  auto find = [&](const char* n) -> std::optional<uint16_t> {
    for (const auto& [k, v] : vars)
      if (k == n) return v;
    return std::nullopt;
  };
  for (const char* n : {"SB_IO", "SB_INT", "MUSIK"}) {
    if (!find(n))
      add(Level::kError, name,
          std::string("has no variable ") + n +
              " (names are case-sensitive); the program stops with exit code 5");
  }
  if (trailing)
    add(Level::kWarning, name, num(trailing) + " bytes after the last complete record are ignored");
  if (auto m = find("MUSIK"); m && *m == 0)
    add(Level::kNote, name, "MUSIK is 0: the song is loaded but not played until M is pressed");
}

void Checker::check_sources() {
  if (!set_.pack_present) add(Level::kNote, "zolkdata.PC", "no pack: every medium is read as a loose file");
  else if (!set_.pack_loaded)
    add(Level::kWarning, "zolkdata.PC",
        "is not a resource pack (wrong header); every medium is read as a loose file");
  size_t same = 0;
  for (const auto& f : set_.files) {
    if (f.loose_differs)
      add(Level::kWarning, f.path,
          "the loose file is ignored: zolkdata.PC holds another version and the pack always wins (rebuild "
          "the pack, or remove it)");
    same += f.origin == ReadFile::Origin::kPack && f.loose_exists && !f.loose_differs;
  }
  if (same)
    add(Level::kNote, "zolkdata.PC",
        num(same) + " loose files equal the pack's members, which are the ones read");
  for (const auto& p : set_.ems_differences)
    add(Level::kWarning, p,
        "zolkdata.PC serves this file differently with and without expanded memory (its directory breaks the "
        "size rules)");
}

// Faults that keep the driver from playing end the check early, each after its own row, so the
// event walk further down runs only on a header that has been accepted.
void Checker::check_song() {
  const std::string path = "songs/v2intro.cmf";
  const Bytes* bytes = require(path, Level::kWarning, "not found: the program runs without music");
  if (!bytes) return;
  const Bytes& b = *bytes;
  if (b.size() > 0xFFFF) {
    summary(path, num(b.size()) + " bytes");
    over_16_bit_length(path, b, "a song");
    return;
  }
  if (b.size() < pc::CmfHeader::kMinBytes || b[0] != 'C' || b[1] != 'T' || b[2] != 'M' || b[3] != 'F') {
    summary(path, num(b.size()) + " bytes");
    add(Level::kError, path, "is not a Creative Music File (no CTMF header): the FX driver plays nothing");
    return;
  }
  const pc::FarPtr at = box_.put_at_segment_end(b);
  auto header = pc::CmfHeader::parse(box_.memory(), at.linear(), static_cast<uint16_t>(b.size()));
  // Each instrument record takes 16 bytes: 3 records at offset 40 end at 88, which must not exceed
  // the file size. A clock of 0 is refused here because the playing time is divided by it below.
  if (!header || header->music_offset >= b.size() ||
      uint32_t{header->instrument_offset} + 16u * header->instrument_count > b.size() ||
      header->ticks_per_second == 0) {
    summary(path, num(b.size()) + " bytes");
    add(Level::kError, path,
        "has a header whose instrument records, music block or clock lie outside the file: the FX driver "
        "refuses it and the program runs without music");
    return;
  }
  if (header->instrument_count == 0) {
    summary(path, num(b.size()) + " bytes");
    add(Level::kError, path,
        "has no instruments: the FX driver refuses it and the program runs without music");
    return;
  }
  pc::MidiTrackReader track(&box_.memory(), at.linear() + header->music_offset,
                            at.linear() + static_cast<uint32_t>(b.size()));
  uint64_t ticks = 0, notes = 0;
  bool ended = false, rhythm = false;
  std::set<int> unheard, heard_channels;
  uint32_t delta = 0;
  pc::MidiEvent e;
  // Ends at the end-of-track event or when the bytes give no further event; ended tells the two
  // apart. The delta before the end event is added too, so a closing rest counts as playing time.
  while (track.read_delta(delta) && track.read_event(e)) {
    ticks += delta;
    if (e.end_of_track()) {
      ended = true;
      break;
    }
    const int ch = e.status & 0x0F;
    // Controller 67h switches the rhythm mode, and the state at the moment of a note decides
    // whether it is heard. A channel can thus be in both sets: 12 is heard in rhythm mode and
    // unheard without it.
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 0x67) rhythm = e.data2 != 0;
    // A note-on with velocity 0 is a note-off in MIDI and is not counted.
    if ((e.status & 0xF0) == 0x90 && e.data2) {
      ++notes;
      const bool heard = rhythm ? (ch < 6 || ch >= 11) : ch < 9;
      (heard ? heard_channels : unheard).insert(ch + 1);
    }
  }
  const std::vector<int> voices(heard_channels.begin(), heard_channels.end());
  char what[160];
  std::snprintf(
      what, sizeof what, "song, %.1f s, %llu notes on %zu voices (channels %s), %u instruments, %zu bytes",
      static_cast<double>(ticks) / header->ticks_per_second, static_cast<unsigned long long>(notes),
      voices.size(), voices.empty() ? "none" : ranges(voices).c_str(), header->instrument_count, b.size());
  summary(path, what);
  if (!ended)
    add(Level::kWarning, path,
        "the music block has no end-of-track event; the driver stops where the bytes end");
  if (!unheard.empty()) {
    std::vector<int> v(unheard.begin(), unheard.end());
    add(Level::kWarning, path,
        "notes on MIDI channel(s) " + ranges(v) +
            " are not heard: the FX driver plays channels 1-9 (1-6 and 12-16 in rhythm mode)");
  }
  if (notes == 0) add(Level::kWarning, path, "holds no notes");
}

// Follows the voice blocks to find how long the speech plays, because the intro waits for its end.
// The rate carries over from block to block, since a continuation block has none of its own.
void Checker::check_speech() {
  const std::string path = "samples/intro.voc";
  const Bytes* bytes = require(path, Level::kError, kNotFoundStops);
  if (!bytes) return;
  const Bytes& b = *bytes;
  // The voice driver starts at byte 26 whatever the header says; walk the blocks from there.
  double seconds = 0, loop_seconds = 0, bytes_per_second = 0;
  uint32_t rate = 0;
  size_t at = 26;
  bool sound = false, damaged = false, in_loop = false, endless = false;
  uint32_t loop_count = 0;
  // Time goes to the repeat loop under way, which plays count + 1 times (FFFFh: for ever).
  auto add_time = [&](double s) { (in_loop ? loop_seconds : seconds) += s; };
  // Type 0 ends the file. Any other block is a type byte, three length bytes and the data, so four
  // bytes must be left before the length can be read.
  while (at < b.size() && b[at] != 0) {
    if (at + 4 > b.size()) {
      damaged = true;
      break;
    }
    const uint32_t len = b[at + 1] | b[at + 2] << 8 | b[at + 3] << 16;
    const uint8_t type = b[at];
    // Checked before the type is looked at, so the fixed positions read below lie inside the file
    // once len is large enough for the type.
    if (at + 4 + len > b.size()) {
      damaged = true;
      break;
    }
    if (type == 1 && len >= 2) {
      // A time constant of 131 gives 1000000 / 125 = 8000 Hz. The divisor is at least 1, as the
      // byte is at most 255.
      rate = static_cast<uint32_t>(std::lround(1e6 / (256 - b[at + 4])));
      if (b[at + 5] != 0)
        add(Level::kWarning, path,
            "a sound block is packed (ADPCM); the card plays it, but this set's tools write only 8-bit "
            "samples");
      add_time((len - 2) / static_cast<double>(rate));
      sound = true;
      bytes_per_second = rate;
    } else if (type == 2 && bytes_per_second > 0) {
      // Reached only with a rate from an earlier sound block; a continuation that comes first adds
      // no time.
      add_time(len / bytes_per_second);
    } else if (type == 3 && len >= 3) {  // time constant 0 too: 3906 Hz
      // The count is one less than the samples of silence: 7999 with time constant 131 is 8000 /
      // 8000 = 1 second.
      add_time((u16(b, at + 4) + 1) / (1e6 / (256 - b[at + 6])));
    } else if (type == 9 && len >= 12) {
      // The new format: its rate, and bytes per sample from its bits and channels; the driver
      // plays what it cannot sound as silence of the same length.
      const uint32_t block_rate = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t{b[at + 7]} << 24;
      // The product is in bits, 16 x 2 = 32 for 16-bit stereo; the division by 8 follows below. At
      // 22050 Hz that makes 88200 bytes a second.
      const uint32_t bytes_per_sample = uint32_t{b[at + 8]} * b[at + 9];
      if (block_rate && bytes_per_sample) {
        rate = block_rate;
        bytes_per_second = block_rate * (bytes_per_sample / 8.0);
        add_time((len - 12) / bytes_per_second);
        sound = true;
      }
    } else if (type == 6 && len >= 2) {
      // From here add_time fills loop_seconds instead of seconds, until the end block multiplies
      // the amount.
      in_loop = true;
      loop_count = u16(b, at + 4);
      loop_seconds = 0;
    } else if (type == 7 && in_loop) {
      in_loop = false;
      if (loop_count == 0xFFFF && loop_seconds > 0) endless = true;
      // A count of 2 plays the section three times: 1.5 s become 4.5 s.
      seconds += loop_seconds * (loop_count + 1);
    }
    at += 4 + len;
  }
  // A loop left open at the end counts once, or its time would be lost.
  if (in_loop) seconds += loop_seconds;
  constexpr double kRunSeconds = 300000 / 70.086;  // what check's own run follows
  if (endless)
    add(Level::kError, path,
        "repeats for ever (a repeat block with count FFFFh): the intro waits for the speech to end, so the "
        "program never gets past it");
  else if (seconds > kRunSeconds)
    add(Level::kError, path,
        "lasts " + num(static_cast<uint64_t>(seconds / 60)) +
            " minutes; the intro waits for the speech to end before it goes on (longer than the hour check's "
            "run follows)");
  char what[96];
  std::snprintf(what, sizeof what, "speech, %.2f s at %u Hz, %zu bytes", seconds, rate, b.size());
  summary(path, what);
  if (b.size() < 26 ||
      std::string(b.begin(), b.begin() + std::min<size_t>(19, b.size())) != "Creative Voice File")
    add(Level::kWarning, path,
        "has no Creative Voice File header (the driver skips the first 26 bytes anyway)");
  if (damaged) add(Level::kWarning, path, "a block runs past the end of the file; the driver stops there");
  if (!sound) add(Level::kWarning, path, "holds no sound from byte 26 on: the intro runs without speech");
}

// near says how the program addresses the frames: true takes just the low 16 bits of an entry, so
// 65636 leads to byte 100. Faulty frames are reported and kept, and ok still becomes true; it
// stays false for a missing file or an unusable table or palette.
Ani Checker::read_ani(const std::string& path, bool near) {
  Ani a;
  const ReadFile* f = present(path);
  if (!f) return a;
  const Bytes& b = f->bytes;
  if (b.size() < 4 + 768) {
    add(Level::kError, path,
        "is " + num(b.size()) + " bytes, too short for an animation's table and palette");
    return a;
  }
  // The first entry is the palette's offset and, as the palette follows the table, also the
  // table's length: 40 means ten entries of 4 bytes and a palette at byte 40.
  a.entries = (u32(b, 0) & 0xFFFF) / 4;
  a.palette_at = a.entries * 4;
  if (a.entries == 0 || a.palette_at + 768 > b.size()) {
    add(Level::kError, path, "its offset table's first entry does not point at a palette inside the file");
    return a;
  }
  std::copy(b.begin() + a.palette_at, b.begin() + a.palette_at + 768, a.palette.begin());
  std::vector<int> beyond;  // near frames whose entry is past 64 KiB
  // Written as k + 2 <= entries because entries - 2 would wrap to a huge number for a table of one
  // entry. With ten entries k runs from 1 to 8.
  for (uint32_t k = 1; k + 2 <= a.entries; ++k) {
    Image img;
    const uint32_t entry = u32(b, 4 * k);
    img.offset = near ? entry & 0xFFFF : entry;
    if (near && entry > 0xFFFF) beyond.push_back(static_cast<int>(k));
    // Both ends are clamped to the file size, so an offset past the end gives an empty head
    // instead of an invalid range. At most ten bytes are handed to the size query.
    const Bytes head(b.begin() + std::min<size_t>(img.offset, b.size()),
                     b.begin() + std::min<size_t>(size_t{img.offset} + 10, b.size()));
    const auto dims = media::pksc_dimensions(head);
    img.walk = walk_pksc(b, img.offset, window_end(img.offset, near));
    img.bytes = img.offset < b.size() ? static_cast<uint32_t>(b.size()) - img.offset : 0;
    if (dims) {
      img.ok = true;
      img.width = dims->first;
      img.height = dims->second;
    }
    a.frames.push_back(img);
  }
  if (!beyond.empty())
    add(Level::kError, path,
        "frame(s) " + ranges(beyond) +
            " start past byte 65535; the program addresses this file's frames by the low 16 bits of their "
            "offsets and draws whatever lies there instead");
  report_images(path, a.frames, "frame", near, 1, kFrameRows, 320);
  a.ok = true;
  return a;
}

// Sorts the image numbers into one list per fault, so that a hundred bad frames give one finding
// with ranges and the first as its example. An image can be in several lists: a wrong header
// opcode does not end its examination, while a missing magic or end opcode does, since the later
// tests need a complete walk.
void Checker::report_images(const std::string& path, const std::vector<Image>& images, const char* noun,
                            bool near, int first_number, int max_rows, int max_span, bool zoomed) {
  const std::string n = noun;
  std::vector<int> not_pksc, bad_header, cut, open_end, too_big, bad_length;
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& img = images[i];
    const int number = static_cast<int>(i) + first_number;
    const PkscWalk& w = img.walk;
    if (!w.magic) {
      not_pksc.push_back(number);
      continue;
    }
    if (w.header_opcode != 0x07) bad_header.push_back(number);
    // The stream did not end inside its window, and two causes are told apart. For a near image at
    // offset 60000 the window ends at 65536: in a file of 80000 bytes the 64 KiB limit cuts the
    // image, in one of 62000 the file itself ends first.
    if (!w.ended) {
      (window_end(img.offset, near) < img.offset + img.bytes ? cut : open_end).push_back(number);
      continue;
    }
    if (w.rows > max_rows || w.span > max_span) too_big.push_back(number);
    if (zoomed && w.length_mismatch) bad_length.push_back(number);
  }
  // Turns a number back into an index by taking first_number off again. v must not be empty.
  auto first = [&images, first_number](const std::vector<int>& v) -> const Image& {
    return images[static_cast<size_t>(v.front() - first_number)];
  };
  auto many = [&n](const std::vector<int>& v, const char* one, const char* more) {
    return n + (v.size() > 1 ? "s " : " ") + ranges(v) + " " + (v.size() > 1 ? more : one);
  };
  if (!not_pksc.empty())
    add(Level::kError, path,
        many(not_pksc, "is not a PKSC image", "are not PKSC images") + " (no \"PK\" \"SC\" at offset " +
            num(first(not_pksc).offset) + "...); the program draws nothing there");
  if (!bad_header.empty()) {
    const Image& img = first(bad_header);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", img.walk.header_opcode);
    add(Level::kError, path,
        many(bad_header, "has", "have") + " the PKSC magic but byte 4 is " + hex +
            ", not 07h: the decoder runs that byte as an opcode and draws what the stream then says (" + n +
            " " + num(static_cast<uint64_t>(bad_header.front())) + ": " + num(img.walk.pixels) +
            " pixels in " + num(static_cast<uint64_t>(img.walk.rows)) +
            " rows), while the size query reports -1 x -1 (a zoom then draws every step at (160, 88) and "
            "erases none)");
  }
  if (!cut.empty()) {
    const Image& img = first(cut);
    add(Level::kError, path,
        many(cut, "runs", "run") + " past the 64 KiB the program addresses " +
            (cut.size() > 1 ? "them" : "it") + " in (" + n + " " + num(static_cast<uint64_t>(cut.front())) +
            " starts at byte " + num(img.offset) + "): the decoder stops at byte " +
            num(window_end(img.offset, near)) + ", so only " + num(static_cast<uint64_t>(img.walk.rows)) +
            " of its " + num(img.height) +
            " rows are drawn, in part; keep each frame within 65536 bytes of the file's start");
  }
  if (!open_end.empty())
    add(Level::kError, path,
        many(open_end, "has", "have") +
            " no end opcode (08h) before the file ends: the decoder reads on into whatever memory "
            "follows the file");
  if (!too_big.empty()) {
    const Image& img = first(too_big);
    add(Level::kError, path,
        many(too_big, "draws", "draw") + " more than " + num(static_cast<uint64_t>(max_span)) + " x " +
            num(static_cast<uint64_t>(max_rows)) + " (" + n + " " +
            num(static_cast<uint64_t>(too_big.front())) + ": " + num(static_cast<uint64_t>(img.walk.span)) +
            " x " + num(static_cast<uint64_t>(img.walk.rows)) +
            "), the most that fits where the program draws them; the rest falls outside the screen or "
            "wraps into the next rows");
  }
  if (!bad_length.empty())
    add(Level::kError, path,
        many(bad_length, "has", "have") + " a row whose length operand does not match its runs (" + n + " " +
            num(static_cast<uint64_t>(bad_length.front())) + ", row " +
            num(static_cast<uint64_t>(*first(bad_length).walk.length_mismatch)) +
            "): the zoom skips dropped rows by that length and then decodes from the wrong byte");
}

std::string frames_text(const Ani& a, size_t bytes) {
  // A size is named in the text when all accepted frames share one; the set then has a single
  // member.
  std::set<std::pair<int, int>> sizes;
  for (const auto& f : a.frames)
    if (f.ok) sizes.insert({f.width, f.height});
  std::string s = num(a.frames.size()) + " frames";
  if (sizes.size() == 1)
    s += " of " + num(static_cast<uint64_t>(sizes.begin()->first)) + " x " +
        num(static_cast<uint64_t>(sizes.begin()->second));
  return s + ", " + num(bytes) + " bytes";
}

void Checker::check_anims() {
  const char* kNames[] = {"introgra/v2intro1.ani", "introgra/v2intro2.ani", "introgra/v2intro3.ani",
                          "introgra/v2intro5.ani", "introgra/v2intro6.ani", "introgra/v2intro7.ani"};
  for (const char* path : kNames) {
    const Bytes* bytes = require(path, Level::kError, kNotFoundStops);
    if (!bytes) continue;
    const std::string name = path;
    Ani a = read_ani(path, name == "introgra/v2intro6.ani" || name == "introgra/v2intro7.ani");
    summary(path,
            a.ok ? "animation, " + frames_text(a, bytes->size())
                 : num(bytes->size()) + " bytes, not an animation");
    if (a.ok) anis_[path] = a;
  }
  // The first animation's head: load_anim reads 50000 bytes, and its palette and frame 1 must
  // lie within them.
  if (auto it = anis_.find("introgra/v2intro1.ani"); it != anis_.end()) {
    const Ani& a = it->second;
    const std::string path = it->first;
    if (a.frames.empty()) {
      add(Level::kError, path, "has no frame; its first frame is shown while the speech plays");
    } else if (a.frames[0].ok) {
      const Bytes& b = present(path)->bytes;
      // Walked a second time with the window ending at byte 50000, because only that much of the
      // file is loaded for the speech. A frame that ends properly in the full file can be cut off
      // here.
      const PkscWalk head = walk_pksc(b, a.frames[0].offset & 0xFFFF, kAnimHeadBytes);
      if (a.palette_at + 768 > kAnimHeadBytes || u32(b, 4) > 0xFFFF || (head.magic && !head.ended))
        add(Level::kError, path,
            "its palette and the whole of frame 1 must lie within the first 50000 bytes: only those are read "
            "for the speech, and frame 1 is drawn from there");
      // The cycling entries: pixels of frame 1 in entries 246..254 change colour every 10 retraces.
      const std::vector<uint8_t> screen = decode_frame_pixels(Bytes(b.begin() + a.frames[0].offset, b.end()));
      size_t cycling = 0;
      // Starts at row 32, byte 10240, where the frame is drawn; entry 255 is not among those that
      // turn.
      for (size_t i = 32 * 320; i < screen.size(); ++i) cycling += screen[i] >= 246 && screen[i] <= 254;
      add(Level::kNote, path,
          cycling ? num(cycling) +
                  " pixels of frame 1 use entries 246..254, which cycle in three groups of three during the "
                  "speech and this animation"
                  : "no pixel of frame 1 uses entries 246..254, the entries that cycle; nothing will cycle");
    }
  }
  if (auto it = anis_.find("introgra/v2intro5.ani");
      it != anis_.end() && it->second.palette_at + 768 > kAnimHeadBytes)
    add(Level::kError, it->first,
        "its palette must lie within the first 50000 bytes (the title screen reads only those)");
  auto c = anis_.find("introgra/v2intro6.ani");
  auto d = anis_.find("introgra/v2intro7.ani");
  if (d != anis_.end() && d->second.frames.empty())
    add(Level::kError, d->first, "has no frame; its frame 1 is the background of the showcases and credits");
  if (c != anis_.end() && d != anis_.end() && d->second.frames.size() < c->second.frames.size())
    add(Level::kError, d->first,
        "has " + num(d->second.frames.size()) + " frames but v2intro6.ani has " +
            num(c->second.frames.size()) + "; the background needs at least as many");
  // The credits passes copy only the band of 112 rows; the corner file is also drawn upside
  // down from row 143, so it must not pass row 0.
  for (auto it : {c, d}) {
    if (it == anis_.end()) continue;
    std::vector<int> tall, flipped_out;
    int rows = 0;
    for (size_t k = 0; k < it->second.frames.size(); ++k) {
      const PkscWalk& w = it->second.frames[k].walk;
      // Drawn upwards from row 143, 144 rows reach row 0. In v2intro6.ani a frame of 150 rows is
      // therefore an error and one of 130 a warning; in v2intro7.ani both are warnings. Streams
      // without an end are skipped, having been reported.
      if (!w.ended || w.rows <= kBandRows) continue;
      (it == c && w.rows > 144 ? flipped_out : tall).push_back(static_cast<int>(k + 1));
      rows = std::max(rows, w.rows);
    }
    if (!tall.empty())
      add(Level::kWarning, it->first,
          "frame(s) " + ranges(tall) + " draw up to " + num(static_cast<uint64_t>(rows)) +
              " rows; the credits passes show only the band of 112 rows");
    if (!flipped_out.empty())
      add(Level::kError, it->first,
          "frame(s) " + ranges(flipped_out) +
              " draw more than 144 rows; the credits draw this file upside down from row 143, so the rest "
              "falls above the screen");
  }
}

// Runs the program's decoder on the bytes from the start of image and returns a copy of the whole
// screen, so callers index it as row x 320 + column. The frame is placed at row 32, as in the
// animations.
std::vector<uint8_t> Checker::decode_frame_pixels(const Bytes& image) {
  const Bytes cut(image.begin(), image.begin() + static_cast<long>(std::min<size_t>(image.size(), 0xFFF0)));
  const pc::FarPtr at = box_.put_at_segment_end(cut);
  const uint16_t dest = box_.screen_buffer();
  zolk::decode_frame(box_.memory(), at, 0, 32, 1, 1, dest);
  return box_.read({dest, 0}, kScreenBytes);
}

// A sheet begins with 16-bit offsets, one per image: image 5 has its entry at byte 10. Being 16
// bits wide they cannot pass 65535, so near addressing applies. An entry outside the file is
// reported and gives an Image with ok false.
Image Checker::sheet_image(const std::string& path, const Bytes& b, int index) {
  Image img;
  const size_t entry = 2 * static_cast<size_t>(index);
  if (entry + 2 > b.size()) {
    add(Level::kError, path,
        "has no table entry for image " + num(static_cast<uint64_t>(index)) + ", which the program draws");
    return img;
  }
  img.offset = u16(b, entry);
  const Bytes head(b.begin() + std::min<size_t>(img.offset, b.size()),
                   b.begin() + std::min<size_t>(size_t{img.offset} + 10, b.size()));
  img.walk = walk_pksc(b, img.offset, window_end(img.offset, true));
  img.bytes = img.offset < b.size() ? static_cast<uint32_t>(b.size()) - img.offset : 0;
  if (const auto dims = media::pksc_dimensions(head)) {
    img.ok = true;
    img.width = dims->first;
    img.height = dims->second;
  }
  return img;
}

void Checker::check_sheets() {
  struct Sheet {
    const char* path;
    std::vector<int> images;
    bool pointer;
  };
  const Sheet kSheets[] = {{"introgra/introptr.gra", {0, 1, 2}, true},
                           {"introgra/introlbs.gra", {0, 1}, false},
                           {"introgra/introadg.gra", {0}, false},
                           {"introgra/introtxt.gra", {0, 1, 3, 5, 6}, false},
                           {"introgra/introcrd.gra", {0, 1}, false}};
  for (const Sheet& s : kSheets) {
    const Bytes* bytes = require(s.path, Level::kError, kNotFoundStops);
    if (!bytes) continue;
    const Bytes& b = *bytes;
    std::string sizes;
    for (int i : s.images) {
      const Image img = sheet_image(s.path, b, i);
      // sheet_image has reported the missing entry; going on would add a second finding about the
      // same image.
      if (2 * static_cast<size_t>(i) + 2 > b.size()) continue;
      // The drawn size is checked where the header claims a size that fits (the header's own
      // size is reported below).
      const bool header_fits = s.pointer ? img.width <= kPointerSide && img.height <= kPointerSide
                                         : img.width <= 320 && img.height <= kZoomRows;
      // Limits of FFFFh in effect switch the drawn-size test off when the header is already too
      // large, so that the fault is reported once, below. A pointer whose header says 16 x 16 but
      // whose stream draws 18 rows is still caught, by the limit of 16.
      const int rows = header_fits ? (s.pointer ? kPointerSide : kZoomRows) : 0xFFFF;
      const int span = header_fits ? (s.pointer ? kPointerSide : 320) : 0xFFFF;
      report_images(s.path, {img}, s.pointer ? "pointer image" : "image", true, i, rows, span, !s.pointer);
      if (!img.ok) continue;
      sizes += (sizes.empty() ? "" : ", ") + num(static_cast<uint64_t>(i)) + ": " + num(img.width) + " x " +
          num(img.height);
      const std::string name = "image " + num(static_cast<uint64_t>(i));
      if (s.pointer && (img.width > kPointerSide || img.height > kPointerSide))
        add(Level::kError, s.path,
            "pointer " + name + " is " + num(img.width) + " x " + num(img.height) +
                "; pointers must fit 16 x 16 (only that square is erased, so the rest leaves a trail)");
      if (!s.pointer && (img.width > 320 || img.height > kZoomRows))
        add(Level::kError, s.path,
            name + " is " + num(img.width) + " x " + num(img.height) +
                "; zoomed images are centred on rows 0..175 and must fit 320 x 176");
    }
    if (b.size() > 0x10000)
      add(Level::kWarning, s.path, "is " + num(b.size()) + " bytes; a sheet addresses only its first 65536");
    summary(s.path, "sheet, images " + sizes + ", " + num(b.size()) + " bytes");
  }
  if (present("introgra/introtxt.gra"))
    add(Level::kNote, "introgra/introtxt.gra",
        "images 2 and 4 are never shown (introcrd.gra's images 1 and 0 take their stages)");
  if (present("introgra/introlbs.gra"))
    add(Level::kNote, "",
        "the zoomed images (introlbs, introadg, introtxt, introcrd) are shown in v2intro6.ani's palette");
}

// Decodes the picture with the program's own code in a sandbox and catches the palette on its way
// to the DAC. The colours are then compared with the palettes it is later shown in, those of
// v2intro6.ani and v2intro5.ani, counting only entries the pixels use.
void Checker::check_picture() {
  const std::string path = "introgra/intropic.pic";
  const Bytes* bytes = require(path, Level::kError, kNotFoundStops);
  if (!bytes) return;
  const Bytes& b = *bytes;
  summary(path, "picture, " + num(b.size()) + " bytes");
  if (over_16_bit_length(path, b, "a picture")) return;
  // The palette as written to the DAC's data port.
  std::vector<uint8_t> uploaded;
  ProgramSandbox sandbox;
  // Port 3C8h sets the DAC index and 3C9h takes the colour bytes. The first is swallowed; the
  // second is recorded in order, three bytes an entry, so entry e is looked up at uploaded[3 * e].
  sandbox.machine().map_port(0x3C8, nullptr, [](uint8_t) {});
  sandbox.machine().map_port(0x3C9, nullptr, [&uploaded](uint8_t v) { uploaded.push_back(v); });
  DecodeMemory& blocks = sandbox.blocks();
  const pc::FarPtr pic = blocks.put_at_segment_end(b);
  const uint16_t dest = blocks.screen_buffer();
  const bool ok = zolk::pic_decode(sandbox.program(), pic, {dest, 0}) == 0;
  const std::vector<uint8_t> pixels = blocks.read({dest, 0}, kScreenBytes);
  // 768 bytes are 256 entries of three; fewer would put the lookups below past the end.
  if (!ok || uploaded.size() < 768) {
    add(Level::kError, path,
        "is damaged or not a picture; the program stops with 'Datei fehlerhaft' (exit code 3)");
    return;
  }
  std::array<bool, 256> used{};
  size_t zero_pixels = 0;
  for (size_t i = 1; i < pixels.size(); ++i) {  // pixel (0, 0) is set to colour 0 before the picture is shown
    used[pixels[i]] = true;
    zero_pixels += pixels[i] == 0;
  }
  // Pixel (0, 0) was left out of the loop, but being set to colour 0 it does use the entry.
  used[0] = true;
  // The DAC keeps six bits per channel, so the upper two bits are dropped before comparing.
  auto colour = [](const uint8_t* p) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(p[0] & 63), static_cast<uint8_t>(p[1] & 63),
                                  static_cast<uint8_t>(p[2] & 63)};
  };
  // Entries 248..255 always show the grey ramps.
  if (zero_pixels && colour(&uploaded[0]) != std::array<uint8_t, 3>{0, 0, 0})
    add(Level::kWarning, path,
        num(zero_pixels) + " pixels use entry 0, which the first showing shows black, not the picture's " +
            text_of(colour(&uploaded[0])) + "; keep entry 0 for black");
  static const uint8_t kGrey[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                                    0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};
  std::vector<int> grey_diff;
  // kGrey begins with entry 248: entry 249 is at index 3, with 27 in each channel.
  for (int e = 248; e < 256; ++e)
    if (used[e] && colour(&uploaded[3 * e]) != colour(&kGrey[3 * (e - 248)])) grey_diff.push_back(e);
  if (!grey_diff.empty())
    add(Level::kWarning, path,
        "entries " + ranges(grey_diff) +
            " are used but always show the fixed grey ramps, not the picture's colours");
  // The showcases and credits clear rows 32..199 only: rows 0..31 of the picture stay, shown in
  // v2intro6.ani's palette.
  if (auto v6 = anis_.find("introgra/v2intro6.ani"); v6 != anis_.end()) {
    std::array<bool, 256> top{};
    for (size_t i = 1; i < 32 * 320; ++i) top[pixels[i]] = true;
    top[0] = true;
    std::vector<int> diff;
    for (int e = 0; e < 256; ++e) {
      if (!top[e]) continue;
      // What the title screen shows for the entry: black for 0, a grey for 248 and up, otherwise
      // the picture's own colour.
      const std::array<uint8_t, 3> shown = e == 0 ? std::array<uint8_t, 3>{0, 0, 0}
          : e >= 248                              ? colour(&kGrey[3 * (e - 248)])
                                                  : colour(&uploaded[3 * e]);
      const auto other = colour(&v6->second.palette[3 * static_cast<size_t>(e)]);
      bool far = false;  // a channel off by more than 4 of 63 shows; less hardly does
      // 30 against 34 passes, 30 against 35 counts; one channel is enough.
      for (int c = 0; c < 3; ++c) far = far || std::abs(shown[c] - other[c]) > 4;
      if (far) diff.push_back(e);
    }
    if (!diff.empty())
      add(Level::kWarning, path,
          "rows 0..31 stay on screen during the showcases and credits, in v2intro6.ani's palette, which "
          "differs visibly in " +
              num(diff.size()) + " entries they use (" + ranges(diff) +
              "); keep those rows black, or share the colours");
  }
  auto v5 = anis_.find("introgra/v2intro5.ani");
  if (v5 == anis_.end()) return;
  // First showing: the picture's palette with entry 0 black; later showings: v2intro5's.
  std::vector<int> diff;
  // Entries from 248 are left out because they show the grey ramps under either palette. Here any
  // difference counts, unlike the tolerance of 4 above.
  for (int e = 0; e < 248; ++e) {
    if (!used[e]) continue;
    std::array<uint8_t, 3> first = e == 0 ? std::array<uint8_t, 3>{0, 0, 0} : colour(&uploaded[3 * e]);
    if (first != colour(&v5->second.palette[3 * static_cast<size_t>(e)])) diff.push_back(e);
  }
  if (!diff.empty())
    add(Level::kWarning, path,
        "after a showcase the title is faded in with v2intro5.ani's palette, which differs in " +
            num(diff.size()) + " entries the picture uses (" + ranges(diff) +
            "); give both the same colours (ani build --palette-out, then pic encode --palette)");
}

// Reads the recorded allocations in order, turning each refused one into a finding and the lowest
// free memory into the usage figures of the closing note.
void Checker::check_memory() {
  // The replay of the run's allocations on the program's own heap: the first refusal is the
  // program's own, with the file it was loading.
  const uint32_t free_bytes = set_.free_bytes_at_start;
  std::string line;
  std::string stage;
  uint32_t least = free_bytes;
  // Adds the finished stage to the line. 1023 is added to round up: 70000 bytes give 71023 / 1024
  // = 69 KiB. Start-up and the state before the first stage are left out.
  auto close_stage = [&] {
    if (stage.empty() || stage == "start-up") return;
    line += (line.empty() ? "" : "; ") + stage + " about " + num((free_bytes - least + 1023) / 1024) + " KiB";
  };
  for (const HeapUse& h : set_.heap) {
    // The old stage is closed before this entry's free_after is taken in, so its figure does not
    // include the new stage's use.
    if (h.stage != stage) {
      close_stage();
      stage = h.stage;
    }
    least = std::min(least, h.free_after);
    if (h.granted) continue;
    const std::string what = h.path.empty() ? "a work buffer of " + num(h.bytes) + " bytes"
                                            : "a block of " + num(h.bytes) + " bytes for this file";
    const std::string free_text =
        "the " + num(set_.conventional_kib) + " KiB machine has " + num(h.free_after) + " bytes left there";
    if (h.fatal) {
      std::string message = h.stage;
      message.append(" asks for ").append(what).append(", but ").append(free_text);
      message += ": the program stops with 'Zuwenig Speicher' (exit code 2)";
      add(Level::kError, h.path, message);
    } else {
      add(Level::kWarning, h.path,
          "there is no memory to hand the song to the FX driver (" + num(h.bytes) + " bytes asked, " +
              num(h.free_after) + " left): the program runs without music");
    }
  }
  close_stage();
  add(Level::kNote, "", "memory: " + num(free_bytes / 1024) + " KiB free after start-up; " + line);
}

CheckResult Checker::run() {
  check_config();
  check_sources();
  check_song();
  check_anims();
  check_speech();
  check_sheets();
  check_picture();
  check_memory();
  // The listing in the order the program reads the files.
  std::vector<FileSummary> ordered;
  // check_config ran first and added its one row, so the front is the configuration. Rows whose
  // path is not in program_media() are dropped by the loop.
  ordered.push_back(result_.files.front());  // the configuration
  for (const auto& m : program_media())
    for (const auto& s : result_.files)
      if (s.path == m.path) ordered.push_back(s);
  result_.files = std::move(ordered);
  return std::move(result_);
}

}  // namespace

CheckResult check_media_set(const MediaSet& set) { return Checker(set).run(); }

}  // namespace tools
