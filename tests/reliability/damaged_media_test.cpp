// Damaged media end cleanly: every medium of the synthetic media set (each loose file, and
// the pack holding them) is damaged in turn, and the program runs headless on each damaged
// set, bounded by a retrace limit. Every run must end normally or with the fitting German
// message and exit code: never a crash, a sanitizer report or a run that reaches the limit.
//
// Damage: truncation at every 100th byte (every byte for files under 200 bytes), single bit
// flips, and length and offset fields of each format set too large, too small or past the end.
//
// Each run goes in a child process with a wall-clock limit besides the retrace limit, so a
// crash or a loop that never waits for a retrace fails its case and the rest go on.
// Each run's game directory is made under $ZOLK_DAMAGED_DIR (default: damaged-media/ in the
// working directory) as loose/ or packed/<medium>.<damage>/ and removed once the run has ended as it should;
// a run that fails leaves it there to be replayed with
// `zolktool run --dir <it>`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/headless/headless_run.h"
#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "media/test_media.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Files = std::vector<media::PackSource::File>;

struct Damage {
  std::string name;
  Bytes bytes;
};

void put(Bytes& b, size_t at, uint32_t value, int size_bytes) {
  for (int i = 0; i < size_bytes; ++i)
    if (at + i < b.size()) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get(const Bytes& b, size_t at, int size_bytes) {
  uint32_t v = 0;
  for (int i = 0; i < size_bytes; ++i)
    if (at + i < b.size()) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

// A field of the format: where it is, how wide, and the values to try.
struct Field {
  std::string name;
  size_t at;
  int size_bytes;
  std::vector<uint32_t> values;
};

constexpr int kWallLimitSeconds = 20;

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The length and offset fields of each medium, with values too large, too small and past
// the end of the file.
std::vector<Field> fields_of(const std::string& path, const Bytes& f) {
  const auto size = static_cast<uint32_t>(f.size());
  std::vector<Field> out;
  if (ends_with(path, ".ani")) {
    const uint32_t n = get(f, 0, 4) / 4;
    out.push_back({"table_length", 0, 4, {0, 4, 8, 4 * (n + 1), 4 * (n - 1), 0x7FFC, 0xFFFFFFFF}});
    out.push_back({"frame1_offset", 4, 4, {0, size, size + 1000, 0xFFFF, 0x10000, 0xFFFFFFFF}});
    if (n >= 3) out.push_back({"last_frame_offset", 4 * (n - 2), 4, {size - 1, size + 70000, 12}});
  } else if (ends_with(path, ".gra")) {
    const uint32_t images = get(f, 0, 2) / 2;
    out.push_back({"image0_offset", 0, 2, {0, 1, size, 0xFFFF}});
    if (images >= 2) out.push_back({"image1_offset", 2, 2, {0, size - 4, size + 100, 0xFFFE}});
  } else if (ends_with(path, ".pic")) {
    out.push_back({"magic", 0, 1, {0xFE, 0x00}});
    out.push_back({"pixel_offset", 1, 2, {0, 3, 24, 977, 978, 979, size, 0xFFFF}});
  } else if (ends_with(path, ".voc")) {
    out.push_back({"first_block_type", 26, 1, {0x00, 0x02, 0x06, 0x07, 0x08, 0x09, 0xFF}});
    out.push_back({"first_block_length", 27, 3, {0, 1, 2, size, 0xFFFFFF}});
    out.push_back({"header_offset", 20, 2, {0, 0xFFFF}});
  } else if (ends_with(path, ".cmf")) {
    out.push_back({"instrument_offset", 6, 2, {0, size, 0xFFFF}});
    out.push_back({"music_offset", 8, 2, {0, 0x28, size, 0xFFFF}});
    out.push_back({"ticks_per_quarter", 10, 2, {0, 1, 0xFFFF}});
    out.push_back({"ticks_per_second", 12, 2, {0, 1, 0xFFFF}});
    out.push_back({"instrument_count", 36, 2, {0, 0x100, 0xFFFF}});
  } else if (path == "ZOLKVAR.DAT") {
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i] == 0x0D) out.push_back({"name_end_" + std::to_string(i), i, 1, {'X', 0x00}});
  } else if (ends_with(path, ".PC")) {
    const media::PackListing listing = media::read_pack(f);
    const uint32_t d = listing.dir_offset;
    out.push_back({"magic", 7, 1, {0x00}});
    out.push_back({"directory_offset", 8, 4, {0, 12, d - 1, d + 1, size, 0xFFFFFFFF}});
    out.push_back({"extension_count", d, 2, {0, 1, 0x100, 0xFFFF}});
    const uint32_t sn_at = d + 2 + 3 * static_cast<uint32_t>(listing.extensions.size());
    out.push_back({"dir_name_table_size", sn_at, 2, {0, 1, 2, 0xFFFF}});
    const uint32_t sp_at = sn_at + 2 + get(f, sn_at, 2);
    out.push_back({"dir_path_table_size", sp_at, 2, {0, 2, 0xFFFF}});
    out.push_back({"dir_path_count", sp_at + 2, 2, {0, 0x7FFF, 0xFFFF}});
    const uint32_t blocks_at = sp_at + 2 + get(f, sp_at, 2);
    out.push_back({"first_block_offset", blocks_at, 2, {0, 0x7FFF, 0xFFFF}});
    out.push_back({"first_block_entries", blocks_at + 2, 2, {0, 0x7FFF, 0xFFFF}});
    for (size_t i = 0; i < listing.members.size() && i < 4; ++i) {
      const uint32_t length_at = listing.members[i].data_offset - 3;
      out.push_back({"member" + std::to_string(i) + "_length", length_at, 3, {0, 0xFFFFFF, size}});
    }
  }
  return out;
}

std::vector<Damage> damages(const std::string& path, const Bytes& f, uint32_t seed) {
  std::vector<Damage> out;
  const size_t step = f.size() < 200 ? 1 : 100;
  for (size_t k = 0; k < f.size(); k += step)
    out.push_back({"cut" + std::to_string(k), Bytes(f.begin(), f.begin() + static_cast<long>(k))});
  std::mt19937 rng(seed);
  for (int i = 0; i < 12 && !f.empty(); ++i) {
    Bytes b = f;
    const size_t bit = std::uniform_int_distribution<size_t>(0, f.size() * 8 - 1)(rng);
    b[bit / 8] = static_cast<uint8_t>(b[bit / 8] ^ (1u << (bit % 8)));
    out.push_back({"flip" + std::to_string(bit), b});
  }
  for (const Field& field : fields_of(path, f))
    for (uint32_t v : field.values) {
      if (field.at >= f.size() || get(f, field.at, field.size_bytes) == v) continue;
      Bytes b = f;
      put(b, field.at, v, field.size_bytes);
      char hex[16];
      std::snprintf(hex, sizeof hex, "%X", v);
      out.push_back({field.name + "_" + hex, b});
    }
  return out;
}

void write_file(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path keep_root() {
  const char* env = std::getenv("ZOLK_DAMAGED_DIR");
  return fs::absolute(env && *env ? fs::path(env) : fs::path("damaged-media"));
}

// How a run on a game directory ended, as the parent process learns it.
struct Outcome {
  bool finished = false;  // false: crashed, or still running at the wall-clock limit
  std::string crash;      // why it did not finish
  bool stopped = false;
  int exit_code = 0;
  int video_mode = 0;
  std::string line0, line1;
};

Outcome failed(std::string why) {
  Outcome o;
  o.crash = std::move(why);
  return o;
}

// A whole run on a game directory in a child process, so that a crash or an endless loop
// that never waits for a retrace is reported like any other misfit. The retrace limit lies
// far past any run these media can make (the longest animation table a damaged file can
// state, played at 8 retraces a frame); the wall-clock limit catches loops without retraces.
Outcome run(const fs::path& dir) {
  int fds[2];
  if (pipe(fds) != 0) return failed("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    host::HeadlessOptions o;
    o.machine.game_dir = dir;
    o.machine.synthesize_audio = false;
    o.max_retraces = 400000;
    const int saved_stdout = dup(1), saved_stderr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the program's own writes to handles 1 and 2
    const host::HeadlessResult r = host::run_headless(o);
    dup2(saved_stdout, 1);
    dup2(saved_stderr, 2);
    std::string msg = std::to_string(r.stopped) + "\n" + std::to_string(r.exit_code) + "\n" +
        std::to_string(r.video_mode) + "\n" + (r.text_screen.size() > 0 ? r.text_screen[0] : "") + "\n" +
        (r.text_screen.size() > 1 ? r.text_screen[1] : "") + "\n";
    if (write(fds[1], msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[512];
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool done = false;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (!done) {
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    if (waitpid(child, &status, WNOHANG) == child) done = true;
    else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kWallLimitSeconds)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      close(fds[0]);
      return failed("still running after " + std::to_string(kWallLimitSeconds) +
                    " s (a loop without retraces)");
    } else {
      usleep(2000);
    }
  }
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failed(WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                      : "crashed with status " + std::to_string(WEXITSTATUS(status)));
  Outcome o;
  o.finished = true;
  std::istringstream in(text);
  std::string v;
  std::getline(in, v), o.stopped = v == "1";
  std::getline(in, v), o.exit_code = std::stoi(v);
  std::getline(in, v), o.video_mode = std::stoi(v);
  std::getline(in, o.line0);
  std::getline(in, o.line1);
  return o;
}

// Why a run's end does not fit, or "" when it ends normally or with its failure's message
// and exit code. A message about a file names one of the set's files.
std::string misfit(const Outcome& r, const Files& files) {
  if (!r.finished) return r.crash;
  if (r.stopped) return "reached the retrace limit";
  if (r.exit_code == 0) return r.video_mode == 3 ? "" : "ended with 0 outside text mode 3";
  const std::string& line = r.line0;
  auto names_a_file = [&](const std::string& tail) {
    for (const auto& f : files)
      if (line == f.path + tail) return true;
    return line == "ZOLKVAR.DAT" + tail;
  };
  switch (r.exit_code) {
    case 2:
      return line == "Zuwenig Speicher" && r.line1.rfind("Benötigter Speicher: ", 0) == 0
          ? ""
          : "exit code 2 with \"" + line + "\"";
    case 3:
      return names_a_file(": Datei fehlerhaft") || names_a_file(": Datei nicht gefunden")
          ? ""
          : "exit code 3 with \"" + line + "\"";
    case 5:
      return line.rfind("Variable \"", 0) == 0 &&
              line.find("\" in \"ZOLKVAR.DAT\" nicht gefunden") != std::string::npos
          ? ""
          : "exit code 5 with \"" + line + "\"";
    default:
      return "exit code " + std::to_string(r.exit_code) + " with \"" + line + "\"";
  }
}

std::string flat(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c == '/') c = '_';
  return s;
}

// Runs every damage of every medium of `files` (written loose, or packed but for
// ZOLKVAR.DAT) and reports each run that does not end as it should.
int run_damaged_sets(const Files& files, bool packed, size_t& runs) {
  Files loose;  // what lies in the game directory
  if (packed) {
    media::PackSource source;
    for (const auto& f : files)
      if (f.path == "ZOLKVAR.DAT") loose.push_back(f);
      else source.files.push_back(f);
    loose.push_back({"zolkdata.PC", media::build_pack(source)});
  } else {
    loose = files;
  }
  int failures = 0;
  uint32_t seed = 1;
  for (const auto& medium : loose) {
    for (const Damage& d : damages(medium.path, medium.data, seed++)) {
      // The loose and the packed sets both damage ZOLKVAR.DAT, and CTest runs the two tests at
      // once: each keeps its own folder.
      const fs::path dir = keep_root() / (packed ? "packed" : "loose") / (flat(medium.path) + "." + d.name);
      fs::remove_all(dir);
      for (const auto& f : loose) write_file(dir / f.path, &f == &medium ? d.bytes : f.data);
      const Outcome r = run(dir);
      ++runs;
      const std::string why = misfit(r, files);
      if (why.empty()) {
        fs::remove_all(dir);
      } else {
        ++failures;
        ADD_FAILURE() << medium.path << " " << d.name << ": " << why << " (kept in " << dir.string() << ")";
      }
    }
  }
  return failures;
}

TEST(DamagedMedia, EveryDamagedLooseFileEndsNormallyOrWithItsMessage) {
  size_t runs = 0;
  EXPECT_EQ(run_damaged_sets(media::build_test_media(), false, runs), 0);
  EXPECT_GT(runs, 200u);
  std::printf("%zu damaged loose media sets run\n", runs);
}

TEST(DamagedMedia, EveryDamagedPackEndsNormallyOrWithItsMessage) {
  size_t runs = 0;
  EXPECT_EQ(run_damaged_sets(media::build_test_media(), true, runs), 0);
  EXPECT_GT(runs, 100u);
  std::printf("%zu damaged packs run\n", runs);
}

}  // namespace
