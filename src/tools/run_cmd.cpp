// zolktool run: the program headless on a game directory, with scripted input and captures.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/boot.h"
#include "host/headless/headless_run.h"
#include "host/program_message.h"
#include "host/timeline.h"
#include "host/video/encoder_module.h"
#include "host/video/recorder.h"
#include "media/wav_writer.h"
#include "pc/dos_paths.h"
#include "platform/console.h"
#include "platform/utf8.h"
#include "tools/fm_capture.h"
#include "tools/frame_png.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

// What the command line asks of a run; the options' table below fills it in.
struct RunRequest {
  // `taken` is set by the callback during the run and read afterwards, to report shots the run
  // ended too early for.
  struct Shot {
    uint64_t retrace;
    std::string file;
    bool taken = false;
  };
  host::HeadlessOptions o;
  std::string summary_path, text_path, hashes_path, wav_path, sheet_path, vgm_path, dro_path, stems_dir;
  uint64_t sheet_every = 200;
  std::vector<Shot> shots;
  host::video::VideoOptions video;
  // Kept in the order given, so that the error for a missing --video can name the first of them.
  std::vector<std::string> video_options_given;  // options that need --video
  // These record that an option was given at all, which its value cannot tell when it equals the
  // default.
  bool frame_mix_given = false, rate_given = false;
};

// An option's value, with the option's name for messages.
struct Value {
  std::string option;  // "--rate"
  std::string text;
  template <class T>
  T number(const std::string& part, int base = 10) const {
    // from_chars must consume the whole part, so "12x" and " 12" are refused. A value too large
    // for T is refused as well rather than cut down: 300 fails for the uint8_t of --sb-irq.
    T v{};
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v, base);
    if (ec != std::errc() || ptr != part.data() + part.size() || part.empty())
      throw UsageError(option + " needs a number, not '" + part + "'");
    return v;
  }
  template <class T>
  T number(int base = 10) const {
    return number<T>(text, base);
  }
};

// Key scripts are a few lines per input event.
constexpr uint64_t kMaxKeyScriptBytes = 16ull << 20;

void set_keys(RunRequest& r, const Value& v) {
  // The size limit comes to 16777216 bytes and applies to the read, before any parsing.
  const std::vector<uint8_t> bytes = read_bytes(v.text, kMaxKeyScriptBytes);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  r.o.script = host::parse_key_script(in);
}

void add_shot(RunRequest& r, const Value& v) {
  // Splits at the first colon, so the file name may hold more of them: "120:C:\a.png" is retrace
  // 120 and file "C:\a.png".
  const auto colon = v.text.find(':');
  if (colon == std::string::npos) throw UsageError("--shot needs N:FILE.png");
  r.shots.push_back({v.number<uint64_t>(v.text.substr(0, colon)), v.text.substr(colon + 1)});
}

void set_video_size(RunRequest& r, const Value& v) {
  try {
    const host::video::VideoSize size = host::video::parse_video_size(v.text);
    r.video.width = size.width;
    r.video.height = size.height;
  } catch (const std::invalid_argument& e) {
    // The parser's invalid_argument becomes a UsageError, so a bad size is reported like other
    // command-line mistakes.
    throw UsageError("--video-size: " + std::string(e.what()));
  }
  r.video_options_given.push_back("--video-size");
}

void set_video_fps(RunRequest& r, const Value& v) {
  r.video.fps = v.number<int>();
  // Zero has to stay out of the range: parse_run reads an fps of 0 as --video-fps not given.
  if (r.video.fps < 1 || r.video.fps > 240) throw UsageError("--video-fps must be 1..240");
  r.video_options_given.push_back("--video-fps");
}

void set_frame_mix(RunRequest& r, const Value& v) {
  if (v.text == "nearest") r.video.mix = host::video::FrameMix::Nearest;
  else if (v.text == "blend") r.video.mix = host::video::FrameMix::Blend;
  else throw UsageError("--frame-mix is nearest or blend, not '" + v.text + "'");
  r.frame_mix_given = true;
  r.video_options_given.push_back("--frame-mix");
}

void set_contact_sheet(RunRequest& r, const Value& v) {
  r.sheet_path = v.text;
  // Splits at the last colon, so "sheet.png:50" gives file "sheet.png" and a step of 50. Without a
  // colon the default of 200 stays. Whatever follows a colon must be a number, so a file name
  // containing one needs :EVERY after it.
  if (auto colon = r.sheet_path.rfind(':'); colon != std::string::npos) {
    r.sheet_every = v.number<uint64_t>(r.sheet_path.substr(colon + 1));
    r.sheet_path.resize(colon);
    // The step is used as a divisor when frames are picked, so zero cannot be let through.
    if (r.sheet_every == 0) throw UsageError("--contact-sheet needs EVERY > 0");
  }
}

void set_rate(RunRequest& r, const Value& v) {
  // Noted apart from the rate itself, so that parse_run can refuse an explicit rate that clashes
  // with a video while accepting the default one.
  r.rate_given = true;
  r.o.machine.audio_rate_hz = v.number<uint32_t>();
  if (r.o.machine.audio_rate_hz < 8000 || r.o.machine.audio_rate_hz > 192000)
    throw UsageError("--rate must be 8000..192000");
}

void set_cwd(RunRequest& r, const Value& v) {
  const std::string& cwd = v.text;
  const pc::dos_path::Resolved d = pc::dos_path::resolve(cwd, {});
  // The resolved drive is not enough, so the text itself must start with C: this turns down a
  // relative path such as GAME. The empty test stands before cwd[0]. The length limit is taken on
  // the resolved form, not on the text as typed.
  if (d.error || d.drive != 'C' || cwd.empty() || (cwd[0] != 'C' && cwd[0] != 'c') ||
      pc::dos_path::to_string(d.drive, d.parts).size() > 66)
    throw UsageError("--cwd wants a directory path on drive C:, such as C:\\GAME, not '" + cwd + "'");
  // Mount point and current directory are set together, so the program starts in the directory
  // where the game files appear.
  r.o.machine.dos_mount = r.o.machine.dos_cwd = cwd;
}

void set_memory(RunRequest& r, const Value& v) {
  r.o.machine.conventional_kib = v.number<uint32_t>();
  if (r.o.machine.conventional_kib < 64 || r.o.machine.conventional_kib > 640)
    throw UsageError("--memory must be 64..640 KiB");
}

// A retrace number or seconds ("12.5s").
uint64_t moment(const Value& v) {
  try {
    return host::parse_moment(v.text);
  } catch (const std::invalid_argument& e) {
    // The option's name is added because several options share this parser.
    throw UsageError(v.option + ": " + e.what());
  }
}

// One option: its name without "--", the name of its value in the usage (nullptr for a flag),
// its help ("\n" goes on on an indented line) and what it sets. An option is one entry here.
struct RunOption {
  // A null `value` makes the option a flag, both for the parser and in the usage text. `apply` is
  // a plain function pointer, so a lambda in the table cannot capture; what it needs comes in
  // through the request and the value.
  const char* name;
  const char* value;
  const char* help;
  void (*apply)(RunRequest& r, const Value& v);
};

using R = RunRequest;
using V = Value;

// The order here is the order of the help text. Setters check a value on its own; rules between
// options belong in parse_run, because the other option may not have been applied yet.
constexpr RunOption kOptions[] = {
    {"keys", "FILE",
     "scripted input: lines 'RETRACE key K', 'RETRACE mouse X Y',\n'RETRACE buttons MASK' ('#' starts a "
     "comment). K is one character as\ntyped (m and M differ), a name -- Enter, Esc, Space, Up, Down, "
     "Left,\nRight, Backspace, Tab, F1 ... F10, in any case -- or 0xHHHH, the BIOS\nkey word (scan code "
     "and character)",
     set_keys},
    {"summary", "FILE", "write a JSON summary of the run", [](R& r, const V& v) { r.summary_path = v.text; }},
    {"text", "FILE", "write the last text screen shown (UTF-8)",
     [](R& r, const V& v) { r.text_path = v.text; }},
    {"shot", "N:FILE.png", "the screen as shown at the start of retrace N (repeatable)", add_shot},
    {"hashes", "FILE", "the frame hash at every retrace, one per line",
     [](R& r, const V& v) {
       r.hashes_path = v.text;
       // The path alone would give an empty list: the run keeps hashes only when this is set.
       r.o.record_frame_hashes = true;
     }},
    {"video", "FILE",
     "record a video: FILE.mp4 (H.264 and AAC), FILE.mkv (a lossless master:\nFFV1 in RGB and FLAC), both "
     "with the sound at 48000 Hz, or FILE.gif\n(every second retrace); a key wait with no scripted key left "
     "is\nanswered after 3 s instead of at once, so messages can be read",
     [](R& r, const V& v) { r.video.path = v.text; }},
    {"video-size", "SIZE",
     "its size: WxH up to 3840x2160, or 720p, 1080p, 1440p, 2160p (16:9);\ndefault 960x720 (GIF: 640x480). "
     "The 4:3 picture is centred at the\nlargest size that fits, scaled sharply (1440x1080 in 1080p)",
     set_video_size},
    {"video-fps", "N",
     "N pictures a second (MP4, MKV), timed from virtual time, instead of\none per retrace (about 70.086 a "
     "second); the sound is the same",
     set_video_fps},
    {"frame-mix", "MODE",
     "with --video-fps: 'nearest' (default) shows the retrace on screen at\neach picture's time, 'blend' "
     "mixes "
     "the retraces in its time by how\nlong each is on screen",
     set_frame_mix},
    {"wav", "FILE", "record the sound (stereo 16-bit PCM; past 4 GiB it goes on in FILE-2.wav ...)",
     [](R& r, const V& v) { r.wav_path = v.text; }},
    {"vgm", "FILE",
     "the FM music as a VGM file (1.51: every register write, waits exact at\n44100 Hz, a GD3 tag), as "
     "Debian's "
     "adplay and VGM players play it",
     [](R& r, const V& v) { r.vgm_path = v.text; }},
    {"dro", "FILE", "the same as a DOSBox Raw OPL file (version 2, millisecond delays)",
     [](R& r, const V& v) { r.dro_path = v.text; }},
    {"stems", "DIR",
     "the sound taken apart into DIR: fm-1.wav .. fm-9.wav (each FM channel),\nspeech.wav and mix.wav, "
     "sample-aligned; they add up to the mix",
     [](R& r, const V& v) { r.stems_dir = v.text; }},
    {"contact-sheet", "FILE.png[:EVERY]",
     "the screen every EVERY retraces (default 200), side by side (at most 256)", set_contact_sheet},
    {"rate", "HZ", "sound sample rate (default 44100)", set_rate},
    {"cwd", "DOSPATH", "the DOS directory GAMEDIR is mounted as (default C:\\)", set_cwd},
    {"memory", "KIB", "conventional memory (default 640)", set_memory},
    {"mono", nullptr, "monochrome display adapter", [](R& r, const V&) { r.o.machine.monochrome = true; }},
    {"no-mouse", nullptr, "leave the mouse out", [](R& r, const V&) { r.o.machine.mouse = false; }},
    {"no-ems", nullptr, "leave expanded memory out", [](R& r, const V&) { r.o.machine.ems = false; }},
    {"no-sb", nullptr, "leave the Sound Blaster out",
     [](R& r, const V&) { r.o.machine.sound_blaster = false; }},
    {"no-fx", nullptr, "leave the FX music driver out",
     [](R& r, const V&) { r.o.machine.fx_driver = false; }},
    {"ems-pages", "N", "pages of expanded memory (default 64)",
     [](R& r, const V& v) { r.o.machine.ems_pages = v.number<uint16_t>(); }},
    {"sb-port", "HEX", "where the Sound Blaster answers (default 220)",
     [](R& r, const V& v) { r.o.machine.sb_port = v.number<uint16_t>(16); }},
    {"sb-irq", "N", "the Sound Blaster's interrupt (default 7)",
     [](R& r, const V& v) { r.o.machine.sb_irq = v.number<uint8_t>(); }},
    {"max-retraces", "N", "stop the run at retrace N",
     [](R& r, const V& v) { r.o.max_retraces = v.number<uint64_t>(); }},
    {"from", "N|Ts",
     "the outputs (shots, hashes, contact sheet, sound, video) begin at retrace N,\nor at the one on "
     "screen T seconds in (12.5s); the run is replayed up to\nthere without them, and --hashes lists "
     "retrace N first",
     [](R& r, const V& v) { r.o.from_retrace = moment(v); }},
    {"until", "N|Ts",
     "stop the run as retrace N (or the one on screen at T s) starts; the outputs\nend with the retrace "
     "before it (exit code 124, as for --max-retraces)",
     [](R& r, const V& v) {
       r.o.until_retrace = moment(v);
       // Zero must be caught here, since parse_run takes an until_retrace of 0 as not given. A
       // value of 1 is refused there, by the comparison with --from.
       if (r.o.until_retrace == 0) throw UsageError("--until needs a retrace from 2 on, not " + v.text);
     }},
    {"realtime", nullptr, "real-time pacing instead of virtual (for measuring)",
     [](R& r, const V&) { r.o.machine.pacing = pc::Pacing::Realtime; }},
    {"not-ready", "DRIVES", "drive letters that answer 'not ready'",
     [](R& r, const V& v) { r.o.machine.not_ready_drives = v.text; }},
};

// Builds the option list from kOptions, so a new table entry shows up without a change here.
void print_usage() {
  std::fputs(
      "usage: zolktool run [options] GAMEDIR [-- ARG]\n"
      "Runs the program headless with GAMEDIR as its current directory and ARG as its first\n"
      "command-line argument; exits with the program's exit code (124 when --max-retraces stops it).\n",
      stdout);
  constexpr int kHelpColumn = 22;
  for (const RunOption& opt : kOptions) {
    std::string head = std::string("  --") + opt.name + (opt.value ? std::string(" ") + opt.value : "");
    // Pads the name to column 22, or by two spaces if it is too long for that: "  --rate HZ" has
    // 11 characters and gets 11 spaces, while the 34 of --contact-sheet with its value get two.
    head.resize(std::max<size_t>(head.size() + 2, kHelpColumn), ' ');
    std::string help = opt.help;
    // Indents each continuation line. After an insertion `at` moves on by 23, over the newline and
    // the 22 new spaces, to the first character of the line's text.
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kHelpColumn + 1)
      help.insert(at + 1, kHelpColumn, ' ');
    std::printf("%s%s\n", head.c_str(), help.c_str());
  }
  if (!host::video::encoders_in_this_build())
    std::fputs("MP4 and MKV recording is not in this build; --video takes a .gif.\n", stdout);
}

// Reads the command line into a request: a bad option or value, or one that does not go with
// the others, is a UsageError.
RunRequest parse_run(const Args& args) {
  // Works in two stages: every setter runs first, then the checks between options, so the order on
  // the command line does not matter to them. --video-size may stand before --video, for example.
  std::vector<std::string> values, flags;
  for (const RunOption& opt : kOptions) (opt.value ? values : flags).push_back(opt.name);
  const ParsedArgs a = parse_args(args, 0, values, flags);
  RunRequest r;
  for (const auto& [name, text] : a.given)
    for (const RunOption& opt : kOptions)
      if (name == opt.name) opt.apply(r, {"--" + name, text});
  // after_dashes is the number of positional arguments ahead of "--". It must be exactly 1, which
  // is what lets positional[0] be the directory and all the rest the program's arguments.
  if (a.after_dashes == 0) throw UsageError("GAMEDIR is missing");
  if (a.after_dashes > 1)
    throw UsageError("more than one GAMEDIR ('" + a.positional[1] + "'); program arguments go after --");
  r.o.machine.game_dir = platform::path_from_utf8(a.positional[0]);
  r.o.program_args.assign(a.positional.begin() + 1, a.positional.end());
  try {
    // Called for its exception alone and the result is dropped: arguments that cannot form a
    // command line are reported before the run starts.
    host::command_line(r.o.program_args);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  if (r.o.until_retrace) {
    if (r.o.max_retraces) throw UsageError("--until and --max-retraces both end the run; give one");
    // A --from of 0 counts as 1, the first retrace. With --from 100 the smallest accepted --until
    // is 101, which leaves retrace 100 as the only one in the outputs.
    if (r.o.until_retrace <= std::max<uint64_t>(r.o.from_retrace, 1))
      throw UsageError("--until " + std::to_string(r.o.until_retrace) + " must come after --from " +
                       std::to_string(std::max<uint64_t>(r.o.from_retrace, 1)) + " (retraces count from 1)");
  }
  // Such a shot could not be taken, as outputs begin at --from, so it is refused now instead of
  // after a long run.
  for (const auto& shot : r.shots)
    if (shot.retrace < r.o.from_retrace)
      throw UsageError("--shot " + std::to_string(shot.retrace) + " comes before --from " +
                       std::to_string(r.o.from_retrace));
  if (!r.video_options_given.empty() && r.video.path.empty())
    throw UsageError(r.video_options_given.front() + " needs --video");
  if (r.frame_mix_given && !r.video.fps) throw UsageError("--frame-mix needs --video-fps");
  if (!r.video.path.empty()) {
    const auto kind = host::video::video_kind(r.video.path);
    if (!kind) throw UsageError("--video '" + r.video.path + "': the name must end in .mp4, .mkv or .gif");
    if (*kind == host::video::VideoKind::Gif && r.video.fps)
      throw UsageError("--video-fps is for MP4 and MKV; a GIF shows every second retrace");
    // Only a rate that was given is compared; the default of 44100 passes without complaint. A GIF
    // has no such restriction.
    if (*kind != host::video::VideoKind::Gif && r.rate_given &&
        r.o.machine.audio_rate_hz != host::video::kVideoAudioRateHz)
      throw UsageError("an MP4 or MKV video records the sound at 48000 Hz; leave --rate out or give 48000");
    // A size such as 961x720 gets through parse_video_size and is caught here, once the file name
    // has shown the format.
    if (*kind == host::video::VideoKind::Mp4 && (r.video.width % 2 || r.video.height % 2))
      throw UsageError("--video-size: an MP4 video needs an even width and height");
  }
  const std::string& game_dir = a.positional[0];
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined ends in the same
  // message as one that is no directory.
  if (!std::filesystem::is_directory(platform::path_from_utf8(game_dir), ec))
    throw UsageError("GAMEDIR '" + game_dir + "' is not a directory");
  return r;
}

// Progress of a recording on standard error, when it is a terminal: the virtual time recorded
// and the speed as a multiple of real time, a few times a second. The line is cleared when the
// run ends, however it ends.
class Progress {
 public:
  // shown_ starts equal to start_, so nothing is printed in the first 250 ms and a short recording
  // may show no line at all.
  explicit Progress(const host::video::VideoRecorder& recorder)
      : recorder_(&recorder), on_(platform::stderr_is_terminal()), start_(Clock::now()), shown_(start_) {}
  void tick() {
    // The clock is read on one frame in 16, which keeps the cost per frame low. With progress off,
    // the test stops before counting.
    if (!on_ || ++frames_ % 16 != 0) return;
    const auto now = Clock::now();
    if (now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    // The speed is recorded time over wall time: 30 s of video after 10 s of work shows as 3.0 x.
    // The carriage return makes each line overwrite the last.
    const double wall_s = std::chrono::duration<double>(now - start_).count();
    const double video_s = recorder_->length_s();
    std::fprintf(stderr, "\rrecording %s: %.1f s, %.1f x real time ", recorder_->path().c_str(), video_s,
                 wall_s > 0 ? video_s / wall_s : 0.0);
    std::fflush(stderr);
  }
  // Does its work in the destructor, so an exception leaving the run clears the line as well. It
  // needs no Progress object and tests the terminal itself.
  struct Clear {
    ~Clear() {
      if (platform::stderr_is_terminal()) platform::clear_progress_line(stderr);
    }
  };

 private:
  using Clock = std::chrono::steady_clock;
  // Not owned. The recorder must outlive each copy of this object that is still being ticked.
  const host::video::VideoRecorder* recorder_;
  bool on_;
  uint64_t frames_ = 0;
  Clock::time_point start_, shown_;
};

// The outputs written after the run. Each is tried even when an earlier one failed, so nothing
// that could be written is lost; the failures then end the command together.
class Outputs {
 public:
  void fail(std::string message) { failures_.push_back(std::move(message)); }
  // Turns an exception from one output into a recorded message and returns normally, which is what
  // lets the following outputs go ahead.
  template <class Write>
  void write(Write&& w) {
    try {
      w();
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }
  void text(const std::string& path, const std::string& text) {
    // An empty path means the output was not asked for, so callers need not test for it.
    if (path.empty()) return;
    write([&] { write_bytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())); });
  }
  // Throws one ToolError naming every failure.
  void finish() const {
    if (failures_.empty()) return;
    std::string all = failures_.front();
    // Messages after the first get the command's prefix here, since they start lines of their own
    // inside a single error text.
    for (size_t i = 1; i < failures_.size(); ++i) all += "\nzolktool run: " + failures_[i];
    throw ToolError(all);
  }

 private:
  std::vector<std::string> failures_;
};

}  // namespace

// Goes through three phases: parse the request and hang the outputs on the run's options as
// callbacks, run the program, then finish and write the outputs. Failures after the run are
// collected in `outputs` and thrown together at the end. The callbacks refer to locals of this
// function, so these must stay in place until the run is over.
int cmd_run(const Args& args) {
  // Looked at before parse_run, which would otherwise insist on a GAMEDIR.
  if (wants_help(args)) {
    print_usage();
    return 0;
  }
  RunRequest req = parse_run(args);
  // A reference, so everything attached below lands in req.o, the object the run receives.
  host::HeadlessOptions& o = req.o;
  Outputs outputs;

  for (size_t k = 0; k < req.shots.size(); ++k)
    o.shots.emplace_back(req.shots[k].retrace, [&req, &outputs, k](const pc::Frame& f) {
      // Set before the write, so a shot that was reached but could not be saved is reported once,
      // as a write error, and not also as missed.
      req.shots[k].taken = true;
      std::string error;
      if (!write_frame_png(req.shots[k].file, f, &error)) outputs.fail(error);
    });
  // Made before the run, so an output that cannot be written is known before any work.
  std::unique_ptr<host::video::VideoRecorder> recorder;
  // The recorder is attached before the other sound and frame outputs, because those wrap the
  // sinks it leaves in the options.
  if (!req.video.path.empty()) {
    recorder = std::make_unique<host::video::VideoRecorder>(req.video);
    recorder->attach(o);
  }
  std::unique_ptr<media::WavWriter> wav;
  if (!req.wav_path.empty()) {
    wav = std::make_unique<media::WavWriter>(req.wav_path, o.machine.audio_rate_hz);
    // The capture copies the earlier sink before the assignment replaces it, so the video and the
    // WAV file both get each block. Without a video sound sink the copy is empty, hence the test
    // before the call.
    o.audio_sink = [&wav, video_sound = o.audio_sink](const int16_t* interleaved, size_t frames) {
      if (video_sound) video_sound(interleaved, frames);
      wav->append(interleaved, frames);
    };
  }
  FmCapture fm(req.vgm_path, req.dro_path,
               {"title sequence", req.o.machine.game_dir.filename().string(), "IBM PC AT (virtual, zolk)", "",
                "zolktool run"});
  std::unique_ptr<Stems> stems;
  if (!req.stems_dir.empty()) {
    stems = std::make_unique<Stems>(req.stems_dir, o.machine.audio_rate_hz);
    stems->attach(o);
  }
  // The stems pointer is null without --stems. Attaching comes after the stems have been attached
  // to the same options.
  fm.attach(o, stems.get());
  std::vector<pc::Frame> sheet_frames;
  std::function<void(const pc::Frame&)> sheet;
  uint64_t sheet_left_out = 0;
  if (!req.sheet_path.empty())
    sheet = [&sheet_frames, &sheet_left_out, every = req.sheet_every](const pc::Frame& f) {
      // Needed when a video is recorded too, as the sink then gets every frame. With a step of 200
      // the sheet takes retraces 200, 400 and so on.
      if (f.retrace % every != 0) return;
      // Frames are held in memory until the run is over, so their number is capped; the surplus is
      // counted for the message at the end.
      if (sheet_frames.size() < kMaxSheetFrames) sheet_frames.push_back(f);
      else ++sheet_left_out;
    };
  if (recorder) {
    // Every frame goes to the video; the contact sheet still takes its own.
    o.frame_sink = [to_video = o.frame_sink, sheet,
                    progress = Progress(*recorder)](const pc::Frame& f) mutable {
      to_video(f);
      if (sheet) sheet(f);
      progress.tick();
    };
    // The video needs each frame, so the sheet's own step cannot be set here and is left to the
    // test inside `sheet`.
    o.frame_sink_every = 1;
  } else if (sheet) {
    o.frame_sink = sheet;
    o.frame_sink_every = req.sheet_every;
  }

  host::HeadlessResult r;
  {
    // Declared ahead of the run and scoped to this block, so the progress line is gone before the
    // messages below are printed.
    const Progress::Clear clear_progress;
    r = host::run_headless(o);
    // The run stopped by --until has not shown the retrace it stopped at.
    const bool until_reached = o.until_retrace && r.retraces >= o.until_retrace;
    // With --until 500 reached, r.retraces is 500 and the recording ends with 499. Any other
    // ending counts the last retrace in.
    if (recorder) recorder->finish(until_reached ? r.retraces - 1 : r.retraces);
  }
  if (recorder) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(recorder->path(), ec);
    std::fprintf(stderr, "zolktool run: %s: %.2f s, %.1f MB\n", recorder->path().c_str(),
                 recorder->length_s(), static_cast<double>(size) / 1e6);
  }
  // Applies when the program ended by itself rather than being stopped by a limit; its last text
  // screen and exit code go into the report.
  if (!r.stopped)
    std::fputs(host::program_message_report("zolktool run", r.exit_code, r.text_screen,
                                            platform::utf8_of(req.o.machine.game_dir))
                   .c_str(),
               stderr);
  // Recorded rather than thrown, so the summary and the other files are still written before the
  // command fails.
  if (r.retraces < o.from_retrace)
    outputs.fail("--from " + std::to_string(o.from_retrace) + ": the run ended at retrace " +
                 std::to_string(r.retraces) + ", before it; the outputs hold nothing of the run");
  for (const auto& s : req.shots)
    if (!s.taken)
      outputs.fail("--shot " + std::to_string(s.retrace) + ":" + s.file + ": the run ended at retrace " +
                   std::to_string(r.retraces) + ", before it; no picture written");
  outputs.text(req.summary_path, host::summary_json(r));
  if (!req.text_path.empty()) {
    std::string text;
    for (const auto& row : r.text_screen) text += row + "\n";
    outputs.text(req.text_path, text);
  }
  if (wav)
    outputs.write([&] {
      wav->finish();
      if (wav->files().size() > 1)
        std::fprintf(stderr,
                     "zolktool run: the sound is split into %zu WAV files (%s ... %s), each under 4 GiB\n",
                     wav->files().size(), wav->files().front().c_str(), wav->files().back().c_str());
    });
  if (stems) outputs.write([&] { stems->finish(); });
  if (fm.wanted()) {
    // The span is inclusive: --from 100 and --until 500 give 100 to 499, which is 400 retraces. A
    // run that ended before --from gives 0, where the unsigned subtraction would wrap round.
    const uint64_t first = std::max<uint64_t>(o.from_retrace, 1);
    const uint64_t last = o.until_retrace && r.retraces >= o.until_retrace ? r.retraces - 1 : r.retraces;
    outputs.write([&] { fm.finish(last >= first ? last - first + 1 : 0); });
  }
  if (!req.sheet_path.empty()) {
    std::string error;
    if (!write_contact_sheet(req.sheet_path, sheet_frames, 4, &error)) outputs.fail(error);
    // A nonzero count means the sheet was filled to its cap, so sheet_frames.back() exists.
    if (sheet_left_out)
      std::fprintf(
          stderr,
          "zolktool run: the contact sheet holds the first %zu pictures (to retrace %llu), %llu more "
          "left out; a larger EVERY spreads it over the whole run\n",
          kMaxSheetFrames, static_cast<unsigned long long>(sheet_frames.back().retrace),
          static_cast<unsigned long long>(sheet_left_out));
  }
  if (!req.hashes_path.empty()) outputs.text(req.hashes_path, host::frame_hashes_text(r.frame_hashes));
  // Has to come last, as it throws if anything failed. The program's own exit code is thus
  // returned only when every requested output was written.
  outputs.finish();
  return r.exit_code;
}

}  // namespace tools
