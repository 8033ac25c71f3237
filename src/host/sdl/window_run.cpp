#include "host/sdl/window_run.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/boot.h"
#include "host/program_message.h"
#include "host/retrace_rate.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/end_signal.h"
#include "host/sdl/input_router.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/run_stats.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/view_geometry.h"
#include "host/sdl/volume.h"
#include "host/sdl/window_clock.h"
#include "host/text_rows.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace host::sdl {

namespace {

// How long the run waits at most for the sound device to start taking samples.
constexpr auto kDeviceStartTimeout = std::chrono::milliseconds(2500);
// How long a note (the volume) stays in the window's title.
constexpr auto kTitleNoteTime = std::chrono::seconds(2);
// The key the window's closing gives the program's error screen: Enter.
constexpr uint16_t kEndingKey = 0x1C0D;

class WindowRun {
 public:
  WindowRun(const WindowRunOptions& options, pc::Machine& machine, AudioOutput* audio)
      : machine_(machine),
        presenter_(options.window),
        input_(machine),
        clock_([this](const SDL_Event& e) { handle(e); }),
        audio_(audio),
        capture_dir_(options.capture_dir) {
    presenter_.follow_display_refresh();
    clock_.set_volume(options.volume);
    if (auto* mixer = machine_.find_device<pc::Mixer>(); audio_ && mixer)
      clock_.attach_sound(*mixer, *audio_);
    machine_.device<pc::BiosKeyboard>().set_empty_wait_listener([this] { on_key_wait(); });
    machine_.clock().set_pacer(&clock_);
    machine_.vga().add_retrace_listener([this](const pc::Vga& vga) { on_retrace(vga); });
    SDL_StartTextInput();
  }
  ~WindowRun() {
    machine_.device<pc::BiosKeyboard>().set_empty_wait_listener({});
    machine_.clock().set_pacer(nullptr);
  }

  void print_stats() const {
    RunStats::Extras extras;
    extras.time_let_go = clock_.time_let_go();
    extras.frames_drawn = presenter_.frames_drawn();
    extras.first_frame = presenter_.time_to_first_frame();
    if (audio_) {
      extras.audio = true;
      extras.audio_rate_hz = audio_->rate_hz();
      extras.audio_path = audio_->path_name();
      extras.device_buffer_frames = audio_->levels().device_buffer_frames;
      extras.unseen_frames = audio_->levels().unseen_frames;
      extras.refills = audio_->refills();
      extras.server_underflows = audio_->server_underflows();
      extras.frames_dropped = audio_->frames_dropped();
      extras.frames_dropped_at_start = audio_->frames_dropped_at_start();
      extras.max_wait_frames = audio_->max_wait_frames();
      extras.mean_fill_frames = audio_->mean_fill_frames();
      extras.max_fill_frames = audio_->max_fill_frames();
      extras.frames_adjusted = audio_->frames_adjusted();
    }
    std::fprintf(stderr, "%s", stats_.report(extras).c_str());
  }

  int run(const std::vector<std::string>& program_args) {
    try {
      return host::run_program(machine_, program_args);
    } catch (const pc::MachineStop&) {
      return end_signal() ? 128 + end_signal() : 0;
    }
  }

 private:
  // The retrace's part in the frame's path (README.md): the latest finished frame is taken when
  // the machine is on time, and a changed one is shown once its retrace is due; the clock then
  // says how far the machine runs on.
  void on_retrace(const pc::Vga& vga) {
    if (end_signal()) throw pc::MachineStop{"signal"};
    const uint64_t retrace = vga.retrace_count();
    stats_.retrace(retrace, clock_.reached_ahead(machine_.clock().now()));
    input_.on_retrace(retrace);
    if (note_until_ && Presenter::Clock::now() >= *note_until_) {
      note_until_.reset();
      update_title();
    }
    bool showing = false;
    if (clock_.drawing()) {
      vga.snapshot_into(presenter_.incoming());
      showing = presenter_.take_incoming();
      if (showing) {
        clock_.hold_frame(retrace);
        presenter_.show_waiting();
      }
    }
    clock_.after_retrace(retrace, showing);
  }

  // A blocking key read with nothing typed: in a text mode that is the error screen.
  void on_key_wait() {
    if (!pc::Vga::is_text_mode(machine_.vga().mode()) || on_error_screen_) return;
    on_error_screen_ = true;
    update_title();
  }

  // Closing the window or the quit key: on the error screen it is the awaited key, so that the
  // program ends with its own exit code; anywhere else the run stops at once.
  void end_run() {
    if (end_signal() || !on_error_screen_) throw pc::MachineStop{"window closed"};
    if (ending_) return;
    ending_ = true;
    if (clock_.paused()) set_paused(false);
    machine_.device<pc::BiosKeyboard>().push_key(kEndingKey);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        end_run();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_run();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
          presenter_.redraw();
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) presenter_.follow_display_refresh();
        break;
      case SDL_KEYDOWN:
        key_down(e.key);
        break;
      case SDL_TEXTINPUT:
        if (!clock_.paused()) input_.text_input(e.text);
        break;
      case SDL_MOUSEMOTION:
        if (!clock_.paused()) {
          bool over = input_.mouse_moved(e.motion.x, e.motion.y, presenter_.picture_in_window());
          SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!clock_.paused()) input_.mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      default:
        break;
    }
  }

  void key_down(const SDL_KeyboardEvent& key) {
    if (clock_.paused()) {
      if (front_end_key(key.keysym.scancode, key.keysym.mod) == FrontEndKey::kQuit) return end_run();
      // Any key but a modifier ends the pause, as the BIOS's Pause key does; it is not passed on.
      if (key.keysym.scancode >= SDL_SCANCODE_LCTRL && key.keysym.scancode <= SDL_SCANCODE_RGUI) return;
      set_paused(false);
      return;
    }
    const FrontEndKey input = input_.key_down(key);
    switch (input) {
      case FrontEndKey::kScreenshot:
        screenshot();
        break;
      case FrontEndKey::kPause:
        if (!key.repeat) set_paused(true);
        break;
      case FrontEndKey::kFullscreen:
        if (!key.repeat) presenter_.toggle_fullscreen();
        break;
      case FrontEndKey::kQuit:
        end_run();
        break;
      case FrontEndKey::kVolumeDown:
      case FrontEndKey::kVolumeUp:
        clock_.set_volume(stepped_volume(clock_.volume(), input == FrontEndKey::kVolumeUp ? 1 : -1));
        note_until_ = Presenter::Clock::now() + kTitleNoteTime;
        update_title();
        break;
      case FrontEndKey::kNone:
        break;
    }
  }

  void set_paused(bool paused) {
    clock_.set_paused(paused);
    update_title();
  }

  void update_title() {
    std::string title = "zolk";
    if (clock_.paused()) title += " (paused: press a key)";
    else if (on_error_screen_) title += ": press a key to end";
    if (note_until_) {
      title += " (volume " + std::to_string(clock_.volume()) + " %";
      if (!audio_) title += ", no sound";
      title += ")";
    }
    presenter_.set_title(title);
  }

  void screenshot() {
    std::string error;
    if (auto path = save_screenshot(presenter_.image(), capture_dir_, &error))
      std::fprintf(stderr, "zolk: screenshot %s\n", path->string().c_str());
    else std::fprintf(stderr, "zolk: no screenshot: %s\n", error.c_str());
  }

  pc::Machine& machine_;
  Presenter presenter_;
  InputRouter input_;
  WindowClock clock_;
  AudioOutput* audio_;
  RunStats stats_;
  std::filesystem::path capture_dir_;
  std::optional<Presenter::Clock::time_point> note_until_;
  bool on_error_screen_ = false;
  bool ending_ = false;
};

// The audio device, or nothing (said once on standard error) when there is none.
std::unique_ptr<AudioOutput> open_audio(uint32_t rate_hz) {
  std::string error;
  std::unique_ptr<AudioOutput> audio;
  {
    QuietStderr quiet;
    audio = AudioOutput::open(rate_hz, &error);
  }
  if (!audio) std::fprintf(stderr, "zolk: no audio device (%s); running without sound\n", error.c_str());
  return audio;
}

// The desktop the window opens on, less its panels where the system says.
std::optional<SDL_Rect> desktop_bounds() {
  SDL_Rect desktop{};
  if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w > 0) return desktop;
  if (SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0) return desktop;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> text_screen_lines(const uint8_t* cells) {
  std::vector<std::string> lines = text_rows(cells);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

int run_in_window(const WindowRunOptions& asked) {
  WindowRunOptions options = asked;
  if (auto desktop = desktop_bounds(); desktop && options.window.scale > 0) {
    const int fits = largest_fitting_scale(desktop->w, desktop->h);
    if (options.window.scale > fits) {
      std::fprintf(stderr, "zolk: scale %d does not fit the desktop (%d x %d); using %d\n",
                   options.window.scale, desktop->w, desktop->h, fits);
      options.window.scale = fits;
    }
  }
  pc::MachineConfig config;
  config.pacing = pc::Pacing::Realtime;
  std::unique_ptr<AudioOutput> audio;
  if (!options.mute) audio = open_audio(config.audio_rate_hz);
  config.synthesize_audio = audio != nullptr;
  pc::Machine machine(config);
  int code = 0;
  {
    WindowRun run(options, machine, audio.get());
    // The program's time starts once the device plays, so that its first sounds are heard.
    if (audio) audio->wait_until_playing(kDeviceStartTimeout);
    code = run.run(options.program_args);
    if (options.stats) run.print_stats();
  }
  auto screen = machine.device<pc::BiosVideo>().report_text_screen();
  if (code > 0 && code < 128) {  // the program's own ending (128 + N: a signal)
    const std::string report = program_message_report("zolk", code, text_rows(screen.cells.data()),
                                                      std::filesystem::current_path().string());
    std::fputs(report.c_str(), stderr);
  } else if (isatty(STDERR_FILENO)) {
    for (const auto& line : text_screen_lines(screen.cells.data()))
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  return code;
}

}  // namespace host::sdl
