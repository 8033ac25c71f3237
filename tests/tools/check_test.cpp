// zolktool check on the demo set and on sets broken the ways a newcomer breaks them: each
// problem named in one line, and exit code 0 only where the program ends normally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "media/demo_media.h"
#include "media/indexed_png.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "media/voc_writer.h"
#include "support/command.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CommandResult;

// Whether a line of the output starts with `start` and holds `part`.
bool has_line(const CommandResult& r, const std::string& start, const std::string& part) {
  // Start and part must match in the same line. An empty `part` matches whatever follows `start`,
  // and a last line without a newline is still looked at; empty output gives false.
  size_t at = 0;
  while (at < r.out.size()) {
    size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(at, end - at);
    if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
    at = end + 1;
  }
  return false;
}

// `args` goes into one command string as it stands, so paths are put in without quotes by the
// tests here.
CommandResult run_tool(const std::string& args) {
  return testing_support::run_command(std::string(ZOLKTOOL) + " " + args);
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The demo set is written once per suite and copied afresh into `dir_` for each test, so a test
// may damage its copy freely without touching the next one's. CheckNamesTheFile inherits the suite
// set-up and does the same for itself.
class CheckTool : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's directories.
  static fs::path demo() {
    return fs::temp_directory_path() / ("zolk_check_demo_" + std::to_string(getpid()));
  }
  static void SetUpTestSuite() { media::write_demo_media(demo()); }
  static void TearDownTestSuite() { fs::remove_all(demo()); }
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    dir_ = fs::temp_directory_path() / ("zolk_check_" + std::to_string(getpid()) + "_" + name);
    // A directory left by an earlier process with the same id has to go first: fs::copy throws
    // when a target file already exists, as no overwrite option is given.
    fs::remove_all(dir_);
    fs::copy(demo(), dir_, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir_); }
  CommandResult check() { return run_tool("check " + dir_.string()); }
  // The demo's title picture with its palette, decoded by pic decode.
  media::PalettedImage demo_picture() {
    // Decodes the loose file in `dir_`, so a test has to call this before it overwrites
    // intropic.pic. The expectations here record a failure but do not stop the caller.
    EXPECT_EQ(run_tool("pic decode " + (dir_ / "introgra/intropic.pic").string() + " --png " +
                       (dir_ / "pic.png").string())
                  .code,
              0);
    media::PalettedImage img;
    std::string error;
    EXPECT_TRUE(media::read_indexed_png((dir_ / "pic.png").string(), &img, &error)) << error;
    // The PNG was only a way to get at the pixels; removing it leaves just the game's files in the
    // directory that check reads.
    fs::remove(dir_ / "pic.png");
    return img;
  }
  fs::path dir_;
};

TEST_F(CheckTool, DemoSetIsListedFileByFileFromThePackAndEndsNormally) {
  const CommandResult o = check();
  EXPECT_EQ(o.code, 0) << o.out;
  for (const char* p :
       {"songs/v2intro.cmf", "introgra/v2intro1.ani", "samples/intro.voc", "introgra/v2intro2.ani",
        "introgra/v2intro3.ani", "introgra/v2intro5.ani", "introgra/v2intro6.ani", "introgra/v2intro7.ani",
        "introgra/introptr.gra", "introgra/introlbs.gra", "introgra/introadg.gra", "introgra/intropic.pic",
        "introgra/introtxt.gra", "introgra/introcrd.gra"})
    EXPECT_TRUE(has_line(o, std::string("  ") + p, " pack ")) << p << "\n" << o.out;
  EXPECT_TRUE(has_line(o, "  ZOLKVAR.DAT", " loose ")) << o.out;
  EXPECT_TRUE(has_line(o, "run:", "normal end")) << o.out;
  // The empty part makes this fail on a warning of whatever wording, so the demo set has to stay
  // free of warnings.
  EXPECT_FALSE(has_line(o, "warning:", "")) << o.out;
}

TEST_F(CheckTool, MissingAnimationIsAnErrorAndTheRunStopsWithExitCode3) {
  // The pack goes first because a loose file is ignored while the pack holds its own copy; with
  // the pack left in place, removing or changing a loose file would not reach the program. Most
  // tests below start this way for the same reason.
  fs::remove(dir_ / "zolkdata.PC");
  fs::remove(dir_ / "introgra/v2intro2.ani");
  const CommandResult o = check();
  // Code 1 is check's own verdict. The 3 expected below is the exit code of the program it ran,
  // found only in the text of the run line.
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(has_line(o, "error: introgra/v2intro2.ani:", "not found")) << o.out;
  EXPECT_TRUE(has_line(o, "  introgra/v2intro2.ani", "missing")) << o.out;
  EXPECT_TRUE(has_line(o, "  introgra/v2intro3.ani", "loose")) << o.out;
  EXPECT_TRUE(has_line(o, "run:", "exit code 3")) << o.out;
  EXPECT_TRUE(has_line(o, "run:", "Datei nicht gefunden")) << o.out;
}

TEST_F(CheckTool, LoosePictureShadowedByThePackIsAWarningOnly) {
  media::PalettedImage pic = demo_picture();
  // Flipping the lowest bit changes each pixel (6 becomes 7, 7 becomes 6), so the loose picture
  // surely differs from the packed one. The pack stays in place here, as the shadowing is what is
  // tested.
  for (auto& v : pic.image.pixels) v = static_cast<uint8_t>(v ^ 1);
  write_file(dir_ / "introgra/intropic.pic", media::encode_pic(pic.image, pic.palette));
  const CommandResult o = check();
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(has_line(o, "warning: introgra/intropic.pic:", "loose file is ignored")) << o.out;
  // The animations also lie both in the pack and loose, but unchanged, so they must not be warned
  // about.
  EXPECT_EQ(o.out.find("warning: introgra/v2intro"), std::string::npos) << o.out;
}

TEST_F(CheckTool, TitlePictureOffTheLastAnimationsPaletteNamesTheEntries) {
  fs::remove(dir_ / "zolkdata.PC");
  media::PalettedImage pic = demo_picture();
  // The pixel at column 160 of row 100. Taking the entry from a pixel guarantees that the picture
  // uses it; a change to an unused entry would not have to be reported as one it uses.
  const uint8_t used = pic.image.pixels[100 * 320 + 160];
  ASSERT_LT(used, 248);
  // Each entry has three components, so this alters the first one of entry `used` by 32, up or
  // down. One entry then differs, which is the count and the number the warning must give.
  pic.palette[3 * used] = static_cast<uint8_t>(pic.palette[3 * used] ^ 0x20);
  write_file(dir_ / "introgra/intropic.pic", media::encode_pic(pic.image, pic.palette));
  const CommandResult o = check();
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(has_line(o, "warning: introgra/intropic.pic:",
                       "differs in 1 entries the picture uses (" + std::to_string(used) + ")"))
      << o.out;
}

TEST_F(CheckTool, PointerOfSeventeenBySixteenIsAnError) {
  fs::remove(dir_ / "zolkdata.PC");
  // Just the first of the three images is too wide. The other two keep 16 x 16, so the test can
  // also tell that a correct image is not reported.
  media::IndexedImage wide(17, 16, 15), ok(16, 16, 15);
  const auto sheet =
      media::build_sprite_sheet({media::encode_pksc(wide), media::encode_pksc(ok), media::encode_pksc(ok)});
  write_file(dir_ / "introgra/introptr.gra", sheet);
  const CommandResult o = check();
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(has_line(o, "error: introgra/introptr.gra:", "pointer image 0 is 17 x 16")) << o.out;
  EXPECT_FALSE(has_line(o, "error: introgra/introptr.gra:", "image 1")) << o.out;
}

TEST_F(CheckTool, SetTooBigForTheMachineIsAnErrorAndTheRunRunsOutOfMemory) {
  fs::remove(dir_ / "zolkdata.PC");
  // 600000 samples of one byte each, all at 128, the middle of unsigned 8-bit sound. Of the 640
  // KiB of conventional memory that would leave 55360 bytes for everything else.
  write_file(dir_ / "samples/intro.voc", media::write_voc(std::vector<uint8_t>(600000, 128), 11025));
  const CommandResult o = check();
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(has_line(o, "error: samples/intro.voc:", "the intro asks for a block of")) << o.out;
  EXPECT_TRUE(has_line(o, "run:", "exit code 2")) << o.out;
  EXPECT_TRUE(has_line(o, "run:", "Zuwenig Speicher")) << o.out;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Two frames of noise, 320 x 112 each: about 36 KB apiece, so frame 2 runs past 64 KiB.
std::vector<uint8_t> noisy_animation() {
  // A fixed seed gives the same noise on each run, so a failure can be repeated. The colours drawn
  // below lie in 1 to 240.
  std::mt19937 random(7);
  std::vector<media::Bytes> frames;
  for (int k = 0; k < 2; ++k) {
    media::IndexedImage img(320, 112);
    for (auto& v : img.pixels) v = static_cast<uint8_t>(random() % 240 + 1);
    frames.push_back(media::encode_pksc(img));
  }
  media::DacPalette pal{};
  return media::build_ani(pal, frames);
}

// The demo's speech inside a repeat loop of `count` (the driver plays it count + 1 times, for
// ever at FFFFh).
std::vector<uint8_t> repeated_speech(const fs::path& dir, uint16_t count) {
  const std::vector<uint8_t> voc = read_file(dir / "samples/intro.voc");
  // The first 26 bytes are the VOC header; the sound blocks start after it, and the repeat block
  // has to stand before them.
  std::vector<uint8_t> out(voc.begin(), voc.begin() + 26);
  // Block type 6 with a three-byte length of 2, then the count, low byte first: 1000 is 03E8h and
  // is stored as E8h 03h.
  out.insert(out.end(), {6, 2, 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
  out.insert(out.end(), voc.begin() + 26, voc.end() - 1);  // the blocks, without the terminator
  // Block type 7 with length 0 closes the loop, and the last 0 is the terminator left out above.
  out.insert(out.end(), {7, 0, 0, 0, 0});
  return out;
}

// The demo's speech and then `blocks` silences of 65536 samples at time constant 0 (3906 Hz,
// 16.8 s each).
std::vector<uint8_t> speech_then_silence(const fs::path& dir, size_t blocks) {
  std::vector<uint8_t> out = read_file(dir / "samples/intro.voc");
  out.pop_back();  // the terminator
  // Block type 3 with length 3: the sample count less one (FFFFh for 65536), then the time
  // constant. 3000 of these last 3000 x 16.777 s, about 50332 s or 838.9 minutes, which check
  // reports as 838.
  for (size_t i = 0; i < blocks; ++i) out.insert(out.end(), {3, 3, 0, 0, 0xFF, 0xFF, 0});
  out.push_back(0);
  return out;
}

// Sets the program does not show as meant, each reported as an error that names the file.
struct Breakage {
  // Also the test's name suffix, so it may hold only characters GoogleTest accepts in a test name,
  // and no two cases may share one.
  const char* name;
  // Gets the test's own copy, with the pack already removed, and damages it in place.
  std::function<void(const fs::path& dir)> make;
  // The path as check prints it after "error: ", relative to the set's directory.
  const char* file;
  // Text that must stand in the same output line as the file's name.
  const char* says;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Breakage; without
// it a failing case would be printed as raw bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class CheckNamesTheFile : public CheckTool, public ::testing::WithParamInterface<Breakage> {};

TEST_P(CheckNamesTheFile, AsAnErrorAndTheRunBearsItOut) {
  fs::remove(dir_ / "zolkdata.PC");
  GetParam().make(dir_);
  const CommandResult o = check();
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(has_line(o, std::string("error: ") + GetParam().file + ":", GetParam().says)) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckNamesTheFile,
    ::testing::Values(
        Breakage{"CreditsFramesPast64KiB",
                 [](const fs::path& d) {
                   // Both files get identical bytes, since the generator's seed is fixed; the
                   // expected error concerns v2intro7.
                   write_file(d / "introgra/v2intro6.ani", noisy_animation());
                   write_file(d / "introgra/v2intro7.ani", noisy_animation());
                 },
                 "introgra/v2intro7.ani", "frame 2 runs past the 64 KiB"},
        Breakage{"HeaderOpcodeOtherThan07h",
                 [](const fs::path& d) {
                   std::vector<uint8_t> b = read_file(d / "introgra/introtxt.gra");
                   // The sheet's first two bytes are the offset of image 0, low byte first. With
                   // 0Ch 00h the image starts at 12 and byte 16 is changed.
                   b[static_cast<size_t>(b[0] | b[1] << 8) + 4] = 0x05;  // image 0's header opcode
                   write_file(d / "introgra/introtxt.gra", b);
                 },
                 "introgra/introtxt.gra", "byte 4 is 05h"},
        Breakage{"FrameWithoutEndOpcode",
                 [](const fs::path& d) {
                   std::vector<uint8_t> b = read_file(d / "introgra/v2intro2.ani");
                   b.pop_back();  // the last frame's end opcode
                   write_file(d / "introgra/v2intro2.ani", b);
                 },
                 "introgra/v2intro2.ani", "no end opcode"},
        Breakage{"SpeechRepeatedForEver",
                 [](const fs::path& d) { write_file(d / "samples/intro.voc", repeated_speech(d, 0xFFFF)); },
                 "samples/intro.voc", "repeats for ever"},
        Breakage{"SpeechLongerThanAnHour",
                 [](const fs::path& d) { write_file(d / "samples/intro.voc", repeated_speech(d, 1000)); },
                 "samples/intro.voc", "minutes; the intro waits for the speech to end"},
        Breakage{"SilenceOfFourteenHours",
                 [](const fs::path& d) { write_file(d / "samples/intro.voc", speech_then_silence(d, 3000)); },
                 "samples/intro.voc", "lasts 838 minutes; the intro waits for the speech to end"}),
    [](const ::testing::TestParamInfo<Breakage>& i) { return std::string(i.param.name); });

// Around the largest speech file the machine can hold, check's verdict and the run agree at
// every size, and a refusal names the file.
TEST_F(CheckTool, SpeechSizesAroundTheMemoryLimitAgreeWithTheRun) {
  fs::remove(dir_ / "zolkdata.PC");
  const fs::path voc = dir_ / "samples/intro.voc";
  std::vector<uint8_t> speech = read_file(voc);
  // First a file sure to be refused, because the refusal prints how much memory was left, and the
  // sizes to try are built from that number. The zeros come after the speech's own terminator.
  speech.resize(600000, 0);
  write_file(voc, speech);
  const CommandResult big = check();
  const std::string prefix = "Vorhandener Speicher: ";
  const size_t at = big.out.find(prefix);
  ASSERT_NE(at, std::string::npos) << big.out;
  const uint32_t left = static_cast<uint32_t>(std::stoul(big.out.substr(at + prefix.size())));
  // DOS hands out memory in 16-byte paragraphs, so the sizes crowd around multiples of 16 and one
  // byte to either side of 32. The exact limit is not asserted: only 4000 bytes less must end
  // normally and the full amount must not. In between, verdict and run just have to agree.
  for (const int64_t delta : {-4000, -48, -40, -33, -32, -31, -24, -16, -1, 0, 4000}) {
    // `delta` is a signed 64-bit value, so the sum is too, and a negative delta does not wrap.
    speech.resize(static_cast<size_t>(left + delta));
    write_file(voc, speech);
    const CommandResult o = check();
    const bool ends = has_line(o, "run:", "normal end");
    if (delta == -4000 || delta == 0) {
      EXPECT_EQ(ends, delta < 0) << o.out;
    }
    EXPECT_EQ(o.code == 0, ends) << delta << "\n" << o.out;
    if (!ends) {
      EXPECT_TRUE(has_line(o, "error: samples/intro.voc:", "Zuwenig Speicher")) << o.out;
    }
  }
}

// Damage anywhere in any file: whenever the run does not end normally, an error names the
// file (the damaged one); check exits 0 only with a normal end.
TEST_F(CheckTool, DamagedFilesAreNamedWheneverTheRunMisbehaves) {
  fs::remove(dir_ / "zolkdata.PC");
  std::mt19937 random(26);
  for (const char* path :
       {"songs/v2intro.cmf", "introgra/v2intro1.ani", "samples/intro.voc", "introgra/v2intro2.ani",
        "introgra/v2intro3.ani", "introgra/v2intro5.ani", "introgra/v2intro6.ani", "introgra/v2intro7.ani",
        "introgra/introptr.gra", "introgra/introlbs.gra", "introgra/introadg.gra", "introgra/intropic.pic",
        "introgra/introtxt.gra", "introgra/introcrd.gra"}) {
    const std::vector<uint8_t> good = read_file(dir_ / path);
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<uint8_t> bad = good;
      const size_t at = trial == 0 ? 4 : random() % bad.size();  // the first: an image header's opcode
      // Trial 5 cuts the file at `at`, possibly to nothing. Trials 1 to 4 flip one bit; trial 0
      // flips the other seven, so 07h with bit 0 drawn becomes F9h. The byte therefore changes in
      // each of these trials.
      if (trial == 5) bad.resize(at);
      else bad[at] = static_cast<uint8_t>(bad[at] ^ (1u << (random() % 8)) ^ (trial == 0 ? 0xFF : 0));
      write_file(dir_ / path, bad);
      const CommandResult o = check();
      const bool ends = has_line(o, "run:", "normal end");
      SCOPED_TRACE(std::string(path) + " byte " + std::to_string(at) + (trial == 5 ? " cut" : " changed"));
      // Two one-way rules: code 0 requires a normal end, and a run without one requires an error
      // naming the file. An error beside a normal end is allowed, as damage may show without
      // stopping the program.
      if (o.code == 0) {
        EXPECT_TRUE(ends) << o.out;
      }
      if (!ends) {
        EXPECT_TRUE(has_line(o, std::string("error: ") + path + ":", "")) << o.out;
      }
    }
    // The good bytes go back before the next path, so that a set never holds more than one damaged
    // file and the named file can be checked.
    write_file(dir_ / path, good);
  }
}

// The hashes of a run without a sound card (the speech then takes no time), one per retrace.
std::set<std::string> run_hashes(const fs::path& dir, const fs::path& out, uint64_t retraces) {
  const CommandResult r = run_tool("run --no-sb --max-retraces " + std::to_string(retraces) + " --hashes " +
                                   out.string() + " " + dir.string());
  // 124 is the exit code of a run stopped by --max-retraces, so `retraces` must be less than the
  // whole run lasts.
  EXPECT_EQ(r.code, 124) << r.out;
  std::ifstream in(out);
  // A set, because the question is whether a picture was shown at all, not when or how often.
  std::set<std::string> hashes;
  for (std::string line; std::getline(in, line);) hashes.insert(line);
  return hashes;
}

// Damage in the frames of v2intro2 and v2intro3, which the intro shows exactly as drawn: when
// check says OK, every frame the file holds (as inspect hashes it, at its place in its palette)
// is on the screen in the run.
TEST_F(CheckTool, WhenCheckSaysOkEveryDamagedFrameIsShownWhole) {
  fs::remove(dir_ / "zolkdata.PC");
  std::mt19937 random(261);
  size_t ok_sets = 0;
  for (const char* path : {"introgra/v2intro2.ani", "introgra/v2intro3.ani"}) {
    const std::vector<uint8_t> good = read_file(dir_ / path);
    // The first word rounded down to a multiple of 4, then the 768 bytes of a palette of 256 x 3.
    // With 114 in the word, the frames start at 112 + 768 = 880. Damage is drawn from there on, so
    // the offsets and palette before it stay whole.
    const size_t frames_at = 4 * static_cast<size_t>((good[0] | good[1] << 8) / 4) + 768;
    for (int trial = 0; trial < 8; ++trial) {
      std::vector<uint8_t> bad = good;
      const size_t at = frames_at + random() % (bad.size() - frames_at);
      // The new byte may happen to equal the old one; the set is then undamaged and the property
      // must hold all the same.
      bad[at] = static_cast<uint8_t>(random());
      write_file(dir_ / path, bad);
      SCOPED_TRACE(std::string(path) + " byte " + std::to_string(at));
      // A set that check refuses proves nothing here. The damaged file may stay, as the next trial
      // writes a new copy made from `good`.
      if (check().code != 0) continue;
      ++ok_sets;
      const CommandResult listed = run_tool("inspect " + dir_.string() + " --json");
      const size_t from = listed.out.find(std::string("{\"path\":\"") + path + "\"");
      const size_t to = listed.out.find("\"findings\"", from);
      // Cut from this file's entry up to its findings, so that the hashes of other files are not
      // matched.
      const std::string part = listed.out.substr(from, to - from);
      const std::set<std::string> shown = run_hashes(dir_, dir_ / "hashes.txt", 2500);
      static const std::regex hash("\"hash\":\"([0-9a-f]{16})\"");
      size_t frames = 0;
      for (std::sregex_iterator it(part.begin(), part.end(), hash), none; it != none; ++it, ++frames)
        EXPECT_TRUE(shown.count((*it)[1])) << "frame " << frames + 1;
      // Without a lower bound the loop above would pass when no hash was found at all.
      EXPECT_GE(frames, 28u);
    }
    write_file(dir_ / path, good);
  }
  EXPECT_GT(ok_sets, 0u) << "no damage left a set check calls OK; the property was never tried";
}

// The loudness of a run's sound (16-bit stereo WAV, data after a 44-byte header) from `from_s` on.
double loudness_after(const fs::path& wav, double from_s, int rate) {
  const std::vector<uint8_t> b = read_file(wav);
  double sum = 0;
  size_t n = 0;
  // Four bytes make one stereo frame, so 10 s at 8000 Hz starts at 44 + 80000 x 4 = 320044. Both
  // channels go into the same root mean square; a file that ends earlier gives 0.
  for (size_t at = 44 + static_cast<size_t>(from_s * rate) * 4; at + 2 <= b.size(); at += 2, ++n) {
    const auto v = static_cast<int16_t>(b[at] | b[at + 1] << 8);
    sum += static_cast<double>(v) * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Damage in the song: when check says OK with no warning about the song, the run's music
// sounds (measured after the speech, from 10 s on).
TEST_F(CheckTool, WhenCheckSaysOkTheDamagedSongSounds) {
  fs::remove(dir_ / "zolkdata.PC");
  const fs::path song = dir_ / "songs/v2intro.cmf";
  const std::vector<uint8_t> good = read_file(song);
  std::mt19937 random(262);
  size_t ok_sets = 0;
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<uint8_t> bad = good;
    // Three trials are kept for the first 40 bytes, which a draw over the whole file would seldom
    // hit.
    const size_t at = trial < 3 ? random() % 0x28 : random() % bad.size();  // the header, then anywhere
    bad[at] = static_cast<uint8_t>(random());
    write_file(song, bad);
    SCOPED_TRACE("byte " + std::to_string(at));
    const CommandResult o = check();
    // A warning about the song is enough to excuse silence, so such sets are passed over like
    // refused ones.
    if (o.code != 0 || o.out.find("warning: songs/v2intro.cmf") != std::string::npos) continue;
    ++ok_sets;
    const fs::path wav = dir_ / "run.wav";
    // 1200 retraces at about 70 a second are some 17 s, which leaves about 7 s of sound after the
    // first 10 s. Fewer retraces would shorten that stretch; the rate must match the one given to
    // loudness_after.
    const CommandResult r =
        run_tool("run --rate 8000 --max-retraces 1200 --wav " + wav.string() + " " + dir_.string());
    EXPECT_EQ(r.code, 124) << r.out;
    EXPECT_GT(loudness_after(wav, 10, 8000), 100) << o.out;
  }
  EXPECT_GT(ok_sets, 0u) << "no damage left a set check calls OK; the property was never tried";
}

TEST_F(CheckTool, RefusesAMissingDirectoryAndUnknownOptions) {
  // Any code but 0 will do. In the second call the directory is a good set, so the option alone
  // has to cause the refusal.
  EXPECT_NE(run_tool("check " + (dir_ / "nothing").string()).code, 0);
  EXPECT_NE(run_tool("check --bogus " + dir_.string()).code, 0);
}

}  // namespace
