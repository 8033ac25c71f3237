// zolktool run: the program headless on a game directory, with scripted input and captures.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/boot.h"
#include "host/frame_png.h"
#include "host/headless/headless_run.h"
#include "host/video/recorder.h"
#include "media/wav_writer.h"
#include "pc/dos_paths.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool run [options] GAMEDIR [-- ARG]\n"
    "Runs the program headless with GAMEDIR as its current directory and ARG as its first\n"
    "command-line argument; exits with the program's exit code (124 when --max-retraces stops it).\n"
    "  --keys FILE         scripted input: lines 'RETRACE key K', 'RETRACE mouse X Y',\n"
    "                      'RETRACE buttons MASK' ('#' starts a comment). K is one character as\n"
    "                      typed (m and M differ), a name -- Enter, Esc, Space, Up, Down, Left,\n"
    "                      Right, Backspace, Tab, F1 ... F10, in any case -- or 0xHHHH, the BIOS\n"
    "                      key word (scan code and character)\n"
    "  --summary FILE      write a JSON summary of the run\n"
    "  --text FILE         write the last text screen shown (UTF-8)\n"
    "  --shot N:FILE.png   the screen as shown at the start of retrace N (repeatable)\n"
    "  --hashes FILE       the frame hash at every retrace, one per line\n"
    "  --video FILE        record a video: FILE.mp4 (H.264 and AAC, every retrace, sound at 48000 Hz)\n"
    "                      or FILE.gif (every second retrace); a key wait with no scripted key\n"
    "                      left is answered after 3 s instead of at once, so messages can be read\n"
    "  --video-size WxH    its size (default 960x720 for MP4, 640x480 for GIF); the picture fills\n"
    "                      the 4:3 area in the middle\n"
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

// Progress of a recording on standard error, when it is a terminal: the virtual time recorded
// and the speed as a multiple of real time, a few times a second.
class Progress {
 public:
  explicit Progress(const host::video::VideoRecorder& recorder)
      : recorder_(&recorder), on_(::isatty(2) == 1), start_(Clock::now()), shown_(start_) {}
  void tick() {
    if (!on_ || ++frames_ % 16 != 0) return;
    const auto now = Clock::now();
    if (now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    const double wall_s = std::chrono::duration<double>(now - start_).count();
    const double video_s = recorder_->length_s();
    std::fprintf(stderr, "\rrecording %s: %.1f s, %.1f x real time ", recorder_->path().c_str(), video_s,
                 wall_s > 0 ? video_s / wall_s : 0.0);
    std::fflush(stderr);
  }
  // Ends the progress line.
  static void clear() {
    if (::isatty(2) == 1) std::fputs("\r\033[K", stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const host::video::VideoRecorder* recorder_;
  bool on_;
  uint64_t frames_ = 0;
  Clock::time_point start_, shown_;
};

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
  struct ShotWanted {
    uint64_t retrace;
    std::string file;
    bool taken;
  };
  std::vector<ShotWanted> shots_wanted;
  std::string wav_path, sheet_path;
  uint64_t sheet_every = 200;
  std::vector<pc::Frame> sheet_frames;
  std::unique_ptr<media::WavWriter> wav;
  host::video::VideoOptions video;
  std::unique_ptr<host::video::VideoRecorder> recorder;
  bool video_size_given = false, rate_given = false;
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
        shots_wanted.push_back({n, file, false});
        o.shots.emplace_back(
            n, [file, &shot_errors, &shots_wanted, k = shots_wanted.size() - 1](const pc::Frame& f) {
              shots_wanted[k].taken = true;
              std::string error;
              if (!host::write_frame_png(file, f, &error)) shot_errors.push_back(error);
            });
      } else if (a == "--video") {
        video.path = value();
      } else if (a == "--video-size") {
        const std::string& v = value();
        const auto x = v.find('x');
        if (x == std::string::npos) throw std::invalid_argument("--video-size needs WxH, not '" + v + "'");
        video.width = number<int>(a, v.substr(0, x));
        video.height = number<int>(a, v.substr(x + 1));
        if (video.width < 16 || video.height < 16 || video.width > 7680 || video.height > 4320)
          throw std::invalid_argument("--video-size must be 16x16 .. 7680x4320");
        video_size_given = true;
      } else if (a == "--rate") {
        rate_given = true;
        o.machine.audio_rate_hz = number<uint32_t>(a, value());
        if (o.machine.audio_rate_hz < 8000 || o.machine.audio_rate_hz > 192000)
          throw std::invalid_argument("--rate must be 8000..192000");
      } else if (a == "--wav") {
        wav_path = value();
      } else if (a == "--contact-sheet") {
        sheet_path = value();
        if (auto colon = sheet_path.rfind(':'); colon != std::string::npos) {
          sheet_every = number<uint64_t>(a, sheet_path.substr(colon + 1));
          sheet_path.resize(colon);
          if (sheet_every == 0) throw std::invalid_argument("--contact-sheet needs EVERY > 0");
        }
      } else if (a == "--cwd") {
        const std::string& cwd = value();
        const pc::dos_path::Resolved r = pc::dos_path::resolve(cwd, {});
        if (r.error || r.drive != 'C' || cwd.empty() || (cwd[0] != 'C' && cwd[0] != 'c') ||
            pc::dos_path::to_string(r.drive, r.parts).size() > 66)
          throw std::invalid_argument("--cwd wants a directory path on drive C:, such as C:\\GAME, not '" +
                                      cwd + "'");
        o.machine.dos_mount = o.machine.dos_cwd = cwd;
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
    host::command_line(o.program_args);
    if (video_size_given && video.path.empty()) throw std::invalid_argument("--video-size needs --video");
    if (!video.path.empty()) {
      const auto kind = host::video::video_kind(video.path);
      if (!kind)
        throw std::invalid_argument("--video '" + video.path + "': the name must end in .mp4 or .gif");
      if (*kind == host::video::VideoKind::Mp4 && rate_given &&
          o.machine.audio_rate_hz != host::video::kVideoAudioRateHz)
        throw std::invalid_argument(
            "an MP4 video records the sound at 48000 Hz; leave --rate out or give 48000");
    }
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
  try {
    // Made before the run, so an output that cannot be written is known before any work.
    if (!video.path.empty()) {
      recorder = std::make_unique<host::video::VideoRecorder>(video);
      recorder->attach(o);
    }
    if (!wav_path.empty()) wav = std::make_unique<media::WavWriter>(wav_path, o.machine.audio_rate_hz);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return kExitFailure;
  }
  if (wav) {
    auto video_sound = o.audio_sink;
    o.audio_sink = [&wav, video_sound](const int16_t* interleaved, size_t frames) {
      if (video_sound) video_sound(interleaved, frames);
      wav->append(interleaved, frames);
    };
  }
  std::function<void(const pc::Frame&)> sheet;
  if (!sheet_path.empty())
    sheet = [&sheet_frames, sheet_every](const pc::Frame& f) {
      if (f.retrace % sheet_every == 0) sheet_frames.push_back(f);
    };
  if (recorder) {
    // Every frame goes to the video; the contact sheet still takes its own.
    o.frame_sink = [to_video = o.frame_sink, sheet,
                    progress = Progress(*recorder)](const pc::Frame& f) mutable {
      to_video(f);
      if (sheet) sheet(f);
      progress.tick();
    };
    o.frame_sink_every = 1;
  } else if (sheet) {
    o.frame_sink = sheet;
    o.frame_sink_every = sheet_every;
  }

  host::HeadlessResult r;
  try {
    r = host::run_headless(o);
    if (recorder) {
      recorder->finish(r.retraces);
      Progress::clear();
      std::error_code ec;
      const auto size = std::filesystem::file_size(recorder->path(), ec);
      std::fprintf(stderr, "zolktool run: %s: %.2f s, %.1f MB\n", recorder->path().c_str(),
                   recorder->length_s(), static_cast<double>(size) / 1e6);
    }
  } catch (const std::exception& e) {
    Progress::clear();
    std::fprintf(stderr, "zolktool run: %s\n", e.what());
    return kExitFailure;
  }
  bool ok = true;
  for (const auto& e : shot_errors) {
    std::fprintf(stderr, "zolktool run: %s\n", e.c_str());
    ok = false;
  }
  for (const auto& s : shots_wanted) {
    if (s.taken) continue;
    std::fprintf(
        stderr,
        "zolktool run: --shot %llu:%s: the run ended at retrace %llu, before it; no picture written\n",
        static_cast<unsigned long long>(s.retrace), s.file.c_str(),
        static_cast<unsigned long long>(r.retraces));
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
        std::fprintf(stderr,
                     "zolktool run: the sound is split into %zu WAV files (%s ... %s), each under 4 GiB\n",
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
