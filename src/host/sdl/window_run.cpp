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
#include "host/sdl/sdl_pacer.h"
#include "host/sdl/view_geometry.h"
#include "host/sdl/volume.h"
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
        pacer_([this](const SDL_Event& e) { handle(e); }),
        audio_(audio),
        capture_dir_(options.capture_dir),
        volume_(options.volume) {
    presenter_.follow_display_refresh();
    auto* mixer = machine_.find_device<pc::Mixer>();
    if (audio_ && mixer) {
      mixer->set_sink([this](const int16_t* samples, size_t frames) {
        pending_audio_.insert(pending_audio_.end(), samples, samples + frames * 2);
      });
      // Before the machine sleeps, the sound up to its wake-up goes to the device in one piece.
      pacer_.set_idle_hook([this, mixer](uint64_t tick) {
        mixer->render_until(tick);
        flush_audio(tick);
      });
    }
    machine_.device<pc::BiosKeyboard>().set_empty_wait_listener([this] { on_key_wait(); });
    machine_.clock().set_pacer(&pacer_);
    machine_.vga().add_retrace_listener([this](const pc::Vga& vga) { on_retrace(vga); });
    SDL_StartTextInput();
  }
  ~WindowRun() {
    machine_.device<pc::BiosKeyboard>().set_empty_wait_listener({});
    if (auto* mixer = machine_.find_device<pc::Mixer>()) mixer->set_sink({});
    machine_.clock().set_pacer(nullptr);
  }

  void print_stats() const {
    RunStats::Extras extras;
    extras.time_let_go = pacer_.time_let_go();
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
  // Queues the sound up to `tick`, with how much of it is due already (none when the machine
  // ran ahead of the wall clock; after a stall, what it is catching up on).
  void flush_audio(uint64_t tick) {
    if (pending_audio_.empty()) return;
    if (!audio_started_) {
      // The machine's start, up to the pacer's first sleep, ran ahead of the wall clock (its time
      // starts at its first wait): queued, it would stand in front of everything after it.
      audio_started_ = true;
      pending_audio_.clear();
      audio_->keep_fed();
      return;
    }
    apply_volume(pending_audio_.data(), pending_audio_.size(), volume_);
    const auto frames = static_cast<uint32_t>(pending_audio_.size() / 2);
    const auto ahead =
        std::chrono::duration_cast<std::chrono::microseconds>(pacer_.due(tick) - SdlPacer::Clock::now());
    const auto ahead_frames =
        static_cast<uint64_t>(std::max<int64_t>(ahead.count(), 0)) * audio_->rate_hz() / 1000000;
    audio_->queue(pending_audio_.data(), frames,
                  frames > ahead_frames ? frames - static_cast<uint32_t>(ahead_frames) : 0);
    pending_audio_.clear();
  }

  void on_retrace(const pc::Vga& vga) {
    if (end_signal()) throw pc::MachineStop{"signal"};
    stats_.retrace(vga.retrace_count(), pacer_.reached_ahead(machine_.clock().now()));
    input_.on_retrace(vga.retrace_count());
    if (note_until_ && Presenter::Clock::now() >= *note_until_) {
      note_until_.reset();
      update_title();
    }
    // The latest finished frame, shown when its retrace is due; a machine running behind the
    // wall clock skips the drawing until caught up to within a retrace.
    bool showing = false;
    if (pacer_.lag() <= kRetracePeriod) {
      vga.snapshot_into(presenter_.incoming());
      showing = presenter_.take_incoming();
      if (showing) {
        pacer_.hold_until(machine_.clock().now());
        presenter_.show_waiting();
      }
    }
    // While the picture stands still the machine runs on to the retrace after next, so that the
    // process wakes half as often; while it changes, it wakes for every retrace.
    const uint64_t count = vga.retrace_count();
    pacer_.after_retrace(machine_.clock().now(), pc::Vga::retrace_start_tick(count + 1),
                         pc::Vga::retrace_start_tick(count + 2), showing);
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
    if (pacer_.paused()) set_paused(false);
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
        if (!pacer_.paused()) input_.text_input(e.text);
        break;
      case SDL_MOUSEMOTION:
        if (!pacer_.paused()) {
          bool over = input_.mouse_moved(e.motion.x, e.motion.y, presenter_.picture_in_window());
          SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!pacer_.paused()) input_.mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      default:
        break;
    }
  }

  void key_down(const SDL_KeyboardEvent& key) {
    if (pacer_.paused()) {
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
        volume_ = stepped_volume(volume_, input == FrontEndKey::kVolumeUp ? 1 : -1);
        note_until_ = Presenter::Clock::now() + kTitleNoteTime;
        update_title();
        break;
      case FrontEndKey::kNone:
        break;
    }
  }

  void set_paused(bool paused) {
    pacer_.set_paused(paused);
    if (audio_) audio_->set_paused(paused);
    update_title();
  }

  void update_title() {
    std::string title = "zolk";
    if (pacer_.paused()) title += " (paused: press a key)";
    else if (on_error_screen_) title += ": press a key to end";
    if (note_until_) {
      title += " (volume " + std::to_string(volume_) + " %";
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
  SdlPacer pacer_;
  AudioOutput* audio_;
  std::vector<int16_t> pending_audio_;  // interleaved stereo not queued yet
  bool audio_started_ = false;
  RunStats stats_;
  std::filesystem::path capture_dir_;
  int volume_;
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
