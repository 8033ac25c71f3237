// zolktool run: the program headless on a game directory, with scripted input and captures.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/frame_png.h"
#include "host/headless/headless_run.h"
#include "media/wav_writer.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool run [options] GAMEDIR [-- ARG]\n"
    "Runs the program headless with GAMEDIR as its current directory and ARG as its first\n"
    "command-line argument; exits with the program's exit code (124 when --max-retraces stops it).\n"
    "  --keys FILE         scripted input: lines 'RETRACE key K', 'RETRACE mouse X Y',\n"
    "                      'RETRACE buttons MASK' ('#' starts a comment)\n"
    "  --summary FILE      write a JSON summary of the run\n"
    "  --text FILE         write the last text screen shown (UTF-8)\n"
    "  --shot N:FILE.png   the screen as shown at the start of retrace N (repeatable)\n"
    "  --hashes FILE       the frame hash at every retrace, one per line\n"
    "  --wav FILE          record the sound (stereo 16-bit PCM; past 4 GiB it goes on in FILE-2.wav ...)\n"
    "  --contact-sheet FILE.png[:EVERY]  the screen every EVERY retraces (default 200), side by side\n"
    "  --rate HZ           sound sample rate (default 44100)\n"
    "  --cwd DOSPATH       the DOS directory GAMEDIR is mounted as (default C:\\)\n"
    "  --memory KIB        conventional memory (default 640)\n"
    "  --mono              monochrome display adapter\n"
    "  --no-mouse --no-ems --no-sb --no-fx   leave that device out\n"
    "  --ems-pages N       pages of expanded memory (default 64)\n"
    "  --sb-port HEX --sb-irq N              where the Sound Blaster answers (default 220, 7)\n"
    "  --max-retraces N    stop the run at retrace N\n"
    "  --realtime          real-time pacing instead of virtual (for measuring)\n"
    "  --not-ready DRIVES  drive letters that answer 'not ready'\n";

template <class T>
T number(const std::string& option, const std::string& text, int base = 10) {
  T v{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
    throw std::invalid_argument(option + " needs a number, not '" + text + "'");
  return v;
}

// Key scripts are a few lines per input event.
constexpr uint64_t kMaxKeyScriptBytes = 16ull << 20;

// Writes one output; a failure is reported and makes the run's exit code 1.
bool write_text_file(const std::string& path, const std::string& text) {
  try {
    write_bytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return false;
  }
}

}  // namespace

int cmd_run(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  host::HeadlessOptions o;
  std::string game_dir, summary_path, text_path, hashes_path;
  std::vector<std::string> shot_errors;
  std::string wav_path, sheet_path;
  uint64_t sheet_every = 200;
  std::vector<pc::Frame> sheet_frames;
  std::unique_ptr<media::WavWriter> wav;
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "--") {
        o.program_args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
        break;
      } else if (a == "--keys") {
        const std::vector<uint8_t> bytes = read_bytes(value(), kMaxKeyScriptBytes);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        o.script = host::parse_key_script(in);
      } else if (a == "--summary") {
        summary_path = value();
      } else if (a == "--text") {
        text_path = value();
      } else if (a == "--hashes") {
        hashes_path = value();
        o.record_frame_hashes = true;
      } else if (a == "--shot") {
        const std::string& v = value();
        auto colon = v.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("--shot needs N:FILE.png");
        auto n = number<uint64_t>("--shot", v.substr(0, colon));
        std::string file = v.substr(colon + 1);
        o.shots.emplace_back(n, [file, &shot_errors](const pc::Frame& f) {
          std::string error;
          if (!host::write_frame_png(file, f, &error)) shot_errors.push_back(error);
        });
      } else if (a == "--wav") {
        wav_path = value();
      } else if (a == "--contact-sheet") {
        sheet_path = value();
        if (auto colon = sheet_path.rfind(':'); colon != std::string::npos) {
          sheet_every = number<uint64_t>(a, sheet_path.substr(colon + 1));
          sheet_path.resize(colon);
          if (sheet_every == 0) throw std::invalid_argument("--contact-sheet needs EVERY > 0");
        }
      } else if (a == "--rate") {
        o.machine.audio_rate_hz = number<uint32_t>(a, value());
        if (o.machine.audio_rate_hz < 8000 || o.machine.audio_rate_hz > 192000)
          throw std::invalid_argument("--rate must be 8000..192000");
      } else if (a == "--cwd") {
        o.machine.dos_mount = o.machine.dos_cwd = value();
      } else if (a == "--memory") {
        o.machine.conventional_kib = number<uint32_t>(a, value());
        if (o.machine.conventional_kib < 64 || o.machine.conventional_kib > 640)
          throw std::invalid_argument("--memory must be 64..640 KiB");
      } else if (a == "--mono") {
        o.machine.monochrome = true;
      } else if (a == "--no-mouse") {
        o.machine.mouse = false;
      } else if (a == "--no-ems") {
        o.machine.ems = false;
      } else if (a == "--ems-pages") {
        o.machine.ems_pages = number<uint16_t>(a, value());
      } else if (a == "--no-sb") {
        o.machine.sound_blaster = false;
      } else if (a == "--no-fx") {
        o.machine.fx_driver = false;
      } else if (a == "--sb-port") {
        o.machine.sb_port = number<uint16_t>(a, value(), 16);
      } else if (a == "--sb-irq") {
        o.machine.sb_irq = number<uint8_t>(a, value());
      } else if (a == "--max-retraces") {
        o.max_retraces = number<uint64_t>(a, value());
      } else if (a == "--realtime") {
        o.machine.pacing = pc::Pacing::Realtime;
      } else if (a == "--not-ready") {
        o.machine.not_ready_drives = value();
      } else if (!a.empty() && a[0] == '-') {
        throw std::invalid_argument("unknown option '" + a + "'");
      } else if (game_dir.empty()) {
        game_dir = a;
      } else {
        throw std::invalid_argument("more than one GAMEDIR ('" + a + "'); program arguments go after --");
      }
    }
    if (game_dir.empty()) throw std::invalid_argument("GAMEDIR is missing");
    std::error_code ec;
    if (!std::filesystem::is_directory(game_dir, ec))
      throw std::invalid_argument("GAMEDIR '" + game_dir + "' is not a directory");
  } catch (const media::FileError& e) {
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return kExitFailure;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zolktool run: %s\n%s", e.what(), kUsage);
    return kExitUsage;
  }
  o.machine.game_dir = game_dir;
  if (!sheet_path.empty()) {
    o.frame_sink = [&sheet_frames, sheet_every](const pc::Frame& f) {
      if (f.retrace % sheet_every == 0) sheet_frames.push_back(f);
    };
    o.frame_sink_every = sheet_every;
  }
  try {
    // Made before the run, so an output that cannot be written is known before any work.
    if (!wav_path.empty()) wav = std::make_unique<media::WavWriter>(wav_path, o.machine.audio_rate_hz);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return 1;
  }
  if (wav) o.audio_sink = [&wav](const int16_t* interleaved, size_t frames) { wav->append(interleaved, frames); };

  host::HeadlessResult r;
  try {
    r = host::run_headless(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return kExitFailure;
  }
  bool ok = true;
  for (const auto& e : shot_errors) {
    std::fprintf(stderr, "zolktool run: %s\n", e.c_str());
    ok = false;
  }
  if (!summary_path.empty() && !write_text_file(summary_path, host::summary_json(r))) ok = false;
  if (!text_path.empty()) {
    std::string text;
    for (const auto& row : r.text_screen) text += row + "\n";
    if (!write_text_file(text_path, text)) ok = false;
  }
  if (wav) {
    try {
      wav->finish();
      if (wav->files().size() > 1)
        std::fprintf(stderr, "zolktool run: the sound is split into %zu WAV files (%s ... %s), each under 4 GiB\n",
                     wav->files().size(), wav->files().front().c_str(), wav->files().back().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zolktool run: %s\n", e.what());
      ok = false;
    }
  }
  if (!sheet_path.empty()) {
    std::string error;
    if (!host::write_contact_sheet(sheet_path, sheet_frames, 4, &error)) {
      std::fprintf(stderr, "zolktool run: %s\n", error.c_str());
      ok = false;
    }
  }
  if (!hashes_path.empty()) {
    std::string text;
    char buf[24];
    for (uint64_t h : r.frame_hashes) {
      std::snprintf(buf, sizeof buf, "%016llx\n", static_cast<unsigned long long>(h));
      text += buf;
    }
    if (!write_text_file(hashes_path, text)) ok = false;
  }
  return ok ? r.exit_code : kExitFailure;
}

}  // namespace tools
