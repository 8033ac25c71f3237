#include "host/sdl/window_run.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/boot.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/input_router.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/run_stats.h"
#include "host/sdl/sdl_pacer.h"
#include "host/text_rows.h"
#include "pc/bios_video.h"
#include "pc/mixer.h"
#include "pc/vga.h"

namespace host::sdl {

namespace {

// One retrace period: a machine further behind than this shows no frame until it has caught up.
constexpr auto kRetracePeriod = std::chrono::microseconds(14268);

class WindowRun {
 public:
  WindowRun(const WindowRunOptions& options, pc::Machine& machine, AudioOutput* audio)
      : machine_(machine),
        presenter_(options.window),
        input_(machine),
        pacer_([this](const SDL_Event& e) { handle(e); }),
        audio_(audio) {
    presenter_.follow_display_refresh();
    auto* mixer = machine_.find_device<pc::Mixer>();
    if (audio_ && mixer) {
      mixer->set_sink([this](const int16_t* samples, size_t frames) {
        pending_audio_.insert(pending_audio_.end(), samples, samples + frames * 2);
      });
      // Before the machine sleeps, the sound up to its wake-up goes to the device in one piece.
      pacer_.set_idle_hook([this, mixer](uint64_t tick) {
        mixer->render_until(tick);
        flush_audio();
      });
    }
    machine_.clock().set_pacer(&pacer_);
    machine_.vga().add_retrace_listener([this](const pc::Vga& vga) { on_retrace(vga); });
    SDL_StartTextInput();
  }
  ~WindowRun() {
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
      extras.device_buffer_frames = audio_->levels().device_buffer_frames;
      extras.refills = audio_->refills();
      extras.frames_dropped = audio_->frames_dropped();
      extras.frames_adjusted = audio_->frames_adjusted();
    }
    std::fprintf(stderr, "%s", stats_.report(extras).c_str());
  }

  int run(const std::vector<std::string>& program_args) {
    try {
      return host::run_program(machine_, program_args);
    } catch (const pc::MachineStop&) {
      return 0;
    }
  }

 private:
  void flush_audio() {
    if (pending_audio_.empty()) return;
    audio_->queue(pending_audio_.data(), pending_audio_.size() / 2);
    pending_audio_.clear();
  }

  void on_retrace(const pc::Vga& vga) {
    pacer_.run_ahead_until(pc::Vga::retrace_start_tick(vga.retrace_count() + 1));
    stats_.retrace(vga.retrace_count(), audio_ ? audio_->queued_frames() : 0);
    input_.on_retrace(vga.retrace_count());
    // The latest finished frame; a machine running behind the wall clock skips the drawing.
    if (pacer_.lag() > kRetracePeriod) return;
    presenter_.show(vga.snapshot());
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        throw pc::MachineStop{"window closed"};
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::MachineStop{"window closed"};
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
      // Any key but a modifier ends the pause, as the BIOS's Pause key does; it is not passed on.
      if (key.keysym.scancode >= SDL_SCANCODE_LCTRL && key.keysym.scancode <= SDL_SCANCODE_RGUI) return;
      set_paused(false);
      return;
    }
    switch (input_.key_down(key)) {
      case FrontEndKey::kScreenshot:
        screenshot();
        break;
      case FrontEndKey::kPause:
        if (!key.repeat) set_paused(true);
        break;
      case FrontEndKey::kFullscreen:
        if (!key.repeat) presenter_.toggle_fullscreen();
        break;
      case FrontEndKey::kNone:
        break;
    }
  }

  void set_paused(bool paused) {
    pacer_.set_paused(paused);
    if (audio_) audio_->set_paused(paused);
    presenter_.set_title(paused ? "zolk (paused: press a key)" : "zolk");
  }

  void screenshot() {
    std::string error;
    if (auto path = save_screenshot(presenter_.image(), ".", &error))
      std::fprintf(stderr, "zolk: screenshot %s\n", path->filename().string().c_str());
    else
      std::fprintf(stderr, "zolk: no screenshot: %s\n", error.c_str());
  }

  pc::Machine& machine_;
  Presenter presenter_;
  InputRouter input_;
  SdlPacer pacer_;
  AudioOutput* audio_;
  std::vector<int16_t> pending_audio_;  // interleaved stereo not queued yet
  RunStats stats_;
};

// The audio device, or nothing (said once on standard error) when there is none.
std::unique_ptr<AudioOutput> open_audio(uint32_t rate_hz) {
  std::string error;
  std::unique_ptr<AudioOutput> audio;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      error = SDL_GetError();
    else
      audio = AudioOutput::open(rate_hz, &error);
  }
  if (!audio) std::fprintf(stderr, "zolk: no audio device (%s); running without sound\n", error.c_str());
  return audio;
}

}  // namespace

std::vector<std::string> text_screen_lines(const uint8_t* cells) {
  std::vector<std::string> lines = text_rows(cells);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

int run_in_window(const WindowRunOptions& options) {
  pc::MachineConfig config;
  config.pacing = pc::Pacing::Realtime;
  std::unique_ptr<AudioOutput> audio;
  if (!options.mute) audio = open_audio(config.audio_rate_hz);
  config.synthesize_audio = audio != nullptr;
  pc::Machine machine(config);
  int code = 0;
  {
    WindowRun run(options, machine, audio.get());
    code = run.run(options.program_args);
    if (options.stats) run.print_stats();
  }
  if (isatty(STDERR_FILENO)) {
    auto screen = machine.device<pc::BiosVideo>().report_text_screen();
    for (const auto& line : text_screen_lines(screen.cells.data())) std::fprintf(stderr, "%s\n", line.c_str());
  }
  return code;
}

}  // namespace host::sdl
