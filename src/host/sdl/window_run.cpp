#include "host/sdl/window_run.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "anim/palette_fx.h"
#include "app/program.h"
#include "app/title.h"
#include "host/boot.h"
#include "host/program_message.h"
#include "host/retrace_rate.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/end_signal.h"
#include "host/sdl/input_router.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/run_stats.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/study_view.h"
#include "host/sdl/view_geometry.h"
#include "host/sdl/volume.h"
#include "host/sdl/window_clock.h"
#include "host/text_rows.h"
#include "host/timeline.h"
#include "media/host_file.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/mixer.h"
#include "pc/mouse_driver.h"
#include "pc/vga.h"
#include "platform/console.h"
#include "platform/utf8.h"

namespace host::sdl {

namespace {

// How long the run waits at most for the sound device to start taking samples.
constexpr auto kDeviceStartTimeout = std::chrono::milliseconds(2500);
// How long a note (the volume) stays in the window's title.
constexpr auto kTitleNoteTime = std::chrono::seconds(2);
// The key the window's closing gives the program's error screen: Enter.
constexpr uint16_t kEndingKey = 0x1C0D;

// Thrown by the event handler to seek backwards: the run starts again on a fresh machine.
struct SeekRequest {
  uint64_t retrace;
  bool paused;
};

// How many retraces the scene bar's outline of the run looks ahead at most.
constexpr uint64_t kOutlineLimit = 70ull * 60 * 60;
// The hot spots of the title screen by number (app/title.h).
constexpr const char* kHotSpotNames[] = {"", "(credits)", "(showcase 1)", "(showcase 2)"};

class WindowRun {
 public:
  WindowRun(const WindowRunOptions& options, pc::MachineConfig config, AudioOutput* audio)
      : options_(options), config_(std::move(config)), presenter_(options.window), audio_(audio) {
    presenter_.follow_display_refresh();
    volume_ = options.volume;
    SDL_StartTextInput();
  }

  void print_stats() const {
    RunStats::Extras extras;
    extras.time_let_go =
        time_let_go_ + (session_ ? session_->clock.time_let_go() : WindowClock::Clock::duration{});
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

  // Runs the program, again from the start on a fresh machine at each seek backwards.
  int run() {
    uint64_t target = options_.start_retrace;
    bool paused = target > 0;
    for (;;) {
      if (session_) time_let_go_ += session_->clock.time_let_go();
      session_.reset();
      session_ = std::make_unique<Session>(*this, target, paused);
      try {
        const int code = host::run_program(session_->machine, options_.program_args, {},
                                           [this](zolk::Program& p) { session_->program = &p; });
        session_->program = nullptr;
        if (!session_->replay.arrived()) {
          std::fprintf(stderr, "zolk: --start %llu: the run ends at retrace %llu, before it\n",
                       static_cast<unsigned long long>(target),
                       static_cast<unsigned long long>(session_->machine.vga().retrace_count()));
          return kExitStartPastEnd;
        }
        return code;
      } catch (const SeekRequest& seek) {
        session_->program = nullptr;
        target = seek.retrace;
        paused = seek.paused;
      } catch (const pc::MachineStop&) {
        session_->program = nullptr;
        return end_signal() ? 128 + end_signal() : 0;
      }
    }
  }

  pc::TextScreen text_screen() const {
    return session_->machine.device<pc::BiosVideo>().report_text_screen();
  }

  // The outputs asked for at the end; false after saying on standard error what failed.
  bool write_outputs() const {
    bool ok = true;
    auto write = [&ok](const std::filesystem::path& path, const std::string& text) {
      if (path.empty()) return;
      try {
        media::write_output_file(platform::utf8_of(path),
                                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      } catch (const media::FileError& e) {
        std::fprintf(stderr, "zolk: %s\n", e.what());
        ok = false;
      }
    };
    write(options_.hashes_path, frame_hashes_text(hashes_));
    write(options_.keys_out_path, log_.key_script());
    return ok;
  }

  static constexpr int kExitStartPastEnd = 64;

 private:
  // One machine's run: the first from the start, another at each seek backwards, which replays
  // the log on it up to the retrace sought.
  struct Session {
    Session(WindowRun& w, uint64_t target, bool pause_there)
        : machine(w.config_),
          clock([&w](const SDL_Event& e) { w.handle(e); }),
          input(machine, w.log_),
          replay(machine, w.log_.events(), target,
                 [this, &w, pause_there] { w.arrive(*this, pause_there); }) {
      clock.set_volume(w.volume_);
      // The FM chip's notes settle unheard during the last second before the target.
      if (target > 1 && w.audio_)
        host::sound_from(machine, target, kSoundWarmUpRetraces, [](const int16_t*, size_t) {});
      machine.device<pc::BiosKeyboard>().set_empty_wait_listener([&w] { w.on_key_wait(); });
      machine.vga().add_retrace_listener([&w](const pc::Vga& vga) { w.on_retrace(vga); });
    }
    ~Session() {
      machine.device<pc::BiosKeyboard>().set_empty_wait_listener({});
      machine.clock().set_pacer(nullptr);
    }
    pc::Machine machine;
    WindowClock clock;
    InputRouter input;
    Replay replay;
    zolk::Program* program = nullptr;  // while it runs
  };

  // The session reached its target: from here on in real time, with sound, paused if asked.
  void arrive(Session& s, bool pause_there) {
    s.machine.clock().set_pacer(&s.clock);
    if (auto* mixer = s.machine.find_device<pc::Mixer>(); audio_ && mixer)
      s.clock.attach_sound(*mixer, *audio_);
    on_error_screen_ = false;
    ending_ = false;
    if (pause_there) set_paused(true);
    else log_.drop_after(s.machine.vga().retrace_count());
    update_title();
  }

  uint64_t retrace() const { return session_->machine.vga().retrace_count(); }

  // The retrace's part in the frame's path (README.md): the latest finished frame is taken when
  // the machine is on time, and a changed one is shown once its retrace is due; the clock then
  // says how far the machine runs on. While a replay is short of its target nothing is shown;
  // the target's frame, and one a step or seek forward stops at, is shown at once.
  void on_retrace(const pc::Vga& vga) {
    if (end_signal()) throw pc::MachineStop{"signal"};
    Session& s = *session_;
    const uint64_t n = vga.retrace_count();
    if (!options_.hashes_path.empty()) {
      vga.snapshot_into(raw_);
      hashes_.resize(n - 1);
      hashes_.push_back(pc::frame_hash(raw_));
    }
    if (!s.replay.at_or_past(n)) {
      s.replay.on_retrace(n);
      s.input.on_retrace(n);
      return;
    }
    const bool arriving = !s.replay.arrived();
    const bool stopping = stop_at_ && n >= *stop_at_;
    if (!arriving) stats_.retrace(n, s.clock.reached_ahead(s.machine.clock().now()));
    if (note_until_ && Presenter::Clock::now() >= *note_until_) {
      note_until_.reset();
      update_title();
    }
    bool showing = false;
    if (arriving || stopping || s.clock.drawing()) {
      if (options_.hashes_path.empty()) vga.snapshot_into(raw_);
      compose();
      showing = presenter_.take_incoming();
      if (arriving || stopping) presenter_.redraw();
      else if (showing) {
        s.clock.hold_frame(n);
        presenter_.show_waiting();
      }
    }
    s.replay.on_retrace(n);  // at the target: the clock takes over
    s.input.on_retrace(n);
    if (stopping) {
      stop_at_.reset();
      set_paused(true);
    }
    s.clock.after_retrace(n, showing);
  }

  // The frame to show: the machine's, with the bar and the overlay when they are on.
  void compose() {
    pc::Frame& shown = presenter_.incoming();
    shown = raw_;
    if (!overlay_ && !bar_on_) return;
    if (bar_on_) refresh_outline();
    draw_study_view(shown, study_info(), overlay_, bar_on_ ? &bar_ : nullptr);
  }
  // Shows the frame again, after the bar or the overlay was turned on or off.
  void show_again() {
    compose();
    presenter_.take_incoming();
    presenter_.redraw();
  }

  StudyInfo study_info() const {
    const Session& s = *session_;
    StudyInfo info;
    info.retrace = raw_.retrace;
    if (const Scene* scene = scene_at(s.replay.scenes(), info.retrace)) info.scene = scene->name;
    if (const auto* mouse = s.machine.find_device<pc::MouseDriver>()) {
      info.pointer_x = mouse->x();
      info.pointer_y = mouse->y();
    }
    if (const zolk::Program* p = s.program) {
      info.music_on = p->music.music_on != 0;
      if (info.scene == "title") info.hot_spot = kHotSpotNames[zolk::title_hot_spot(p->mouse.x, p->mouse.y)];
      if (p->palette_fx.cycling_enabled)
        for (int i = 0; i < zolk::kCycledEntries; ++i) info.cycling[zolk::kFirstCycledEntry + i] = true;
    }
    return info;
  }

  // The scenes of the run as its input stands (ahead of now, as if no input came after it).
  void refresh_outline() {
    size_t steering = 0;  // keys and buttons: what changes the run's course
    for (const ScriptEvent& e : log_.events()) steering += e.kind != ScriptEvent::Kind::kMouse;
    if (outline_made_ && steering == outline_steering_) return;
    const RunOutline outline = outline_run(config_, options_.program_args, log_.events(), kOutlineLimit);
    bar_.scenes = outline.scenes;
    bar_.retraces = std::max<uint64_t>(outline.retraces, 1);
    outline_made_ = true;
    outline_steering_ = steering;
  }

  // Goes to retrace `target`: forwards by running on unpaced, backwards by a replay.
  void seek(uint64_t target) {
    Session& s = *session_;
    target = std::max<uint64_t>(target, 1);
    const uint64_t now = retrace();
    if (target == now) return;
    const bool paused = s.clock.paused();
    if (target < now) throw SeekRequest{target, paused};
    s.clock.run_unpaced_until(pc::Vga::retrace_start_tick(target));
    if (paused) {
      stop_at_ = target;
      s.clock.set_paused(false);
    }
  }

  uint64_t scene_step(bool forward) {
    refresh_outline();
    const uint64_t now = retrace();
    const Scene* to = forward ? next_scene(bar_.scenes, now) : previous_scene(bar_.scenes, now);
    return to ? to->retrace : forward ? bar_.retraces : 1;
  }

  // A blocking key read with nothing typed: in a text mode that is the error screen.
  void on_key_wait() {
    if (!session_->replay.arrived()) return;
    if (!pc::Vga::is_text_mode(session_->machine.vga().mode()) || on_error_screen_) return;
    on_error_screen_ = true;
    update_title();
  }

  // Closing the window or the quit key: on the error screen it is the awaited key, so that the
  // program ends with its own exit code; anywhere else the run stops at once.
  void end_run() {
    if (end_signal() || !on_error_screen_) throw pc::MachineStop{"window closed"};
    if (ending_) return;
    ending_ = true;
    if (session_->clock.paused()) set_paused(false);
    session_->machine.device<pc::BiosKeyboard>().push_key(kEndingKey);
  }

  // A mouse event on the scene bar seeks there (a press, or a move with the button held since
  // a press on it); true when the bar took the event.
  bool bar_mouse(int x, int y, bool press, bool held) {
    if (!bar_on_ || (!press && !(held && dragging_))) return false;
    const auto point = picture_point(presenter_.picture_in_window(), x, y);
    if (!point) return false;
    const auto target = bar_click(bar_, point->fx * 320, point->fy * 200);
    if (!target) return false;
    dragging_ = true;
    seek(*target);
    return true;
  }

  void handle(const SDL_Event& e) {
    Session& s = *session_;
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
        if (!s.clock.paused()) s.input.text_input(e.text);
        break;
      case SDL_MOUSEMOTION:
        if (bar_mouse(e.motion.x, e.motion.y, false, (e.motion.state & SDL_BUTTON_LMASK) != 0)) break;
        if (!s.clock.paused()) {
          bool over = s.input.mouse_moved(e.motion.x, e.motion.y, presenter_.picture_in_window());
          SDL_ShowCursor(over && !bar_on_ ? SDL_DISABLE : SDL_ENABLE);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.type == SDL_MOUSEBUTTONUP && dragging_) {
          dragging_ = false;
          break;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
            bar_mouse(e.button.x, e.button.y, true, true))
          break;
        if (!s.clock.paused()) s.input.mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      default:
        break;
    }
  }

  // Keys while paused: . and , step a retrace, with Shift a scene; Home goes to the start; Tab
  // and I show or hide the bar and the overlay; any other key but a modifier plays on, as the
  // BIOS's Pause key does, and is not passed on.
  void paused_key(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    session_->input.ignore_next_text();
    switch (front_end_key(sc, key.keysym.mod)) {
      case FrontEndKey::kQuit:
        return end_run();
      case FrontEndKey::kSceneBar:
        bar_on_ = !bar_on_;
        return show_again();
      case FrontEndKey::kOverlay:
        overlay_ = !overlay_;
        return show_again();
      case FrontEndKey::kScreenshot:
        return screenshot();
      default:
        break;
    }
    if (sc == SDL_SCANCODE_PERIOD) return seek(shift ? scene_step(true) : retrace() + 1);
    if (sc == SDL_SCANCODE_COMMA) return seek(shift ? scene_step(false) : retrace() - 1);
    if (sc == SDL_SCANCODE_HOME) return seek(1);
    if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) return;
    // Playing on from here: the input after it (kept for stepping) is dropped.
    log_.drop_after(retrace());
    set_paused(false);
  }

  void key_down(const SDL_KeyboardEvent& key) {
    Session& s = *session_;
    if (s.clock.paused()) return paused_key(key);
    const FrontEndKey input = s.input.key_down(key);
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
        volume_ = stepped_volume(s.clock.volume(), input == FrontEndKey::kVolumeUp ? 1 : -1);
        s.clock.set_volume(volume_);
        note_until_ = Presenter::Clock::now() + kTitleNoteTime;
        update_title();
        break;
      case FrontEndKey::kSceneBar:
        if (!key.repeat) bar_on_ = !bar_on_;
        break;
      case FrontEndKey::kOverlay:
        if (!key.repeat) overlay_ = !overlay_;
        break;
      case FrontEndKey::kNone:
        break;
    }
  }

  void set_paused(bool paused) {
    session_->clock.set_paused(paused);
    update_title();
  }

  void update_title() {
    std::string title = "zolk";
    if (session_ && session_->clock.paused())
      title += " (paused at " + std::to_string(retrace()) +
          ": . , step, Shift+. , scene, Home start; other keys play)";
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
    if (auto path = save_screenshot(presenter_.image(), options_.capture_dir, &error))
      std::fprintf(stderr, "zolk: screenshot %s\n", platform::utf8_of(*path).c_str());
    else std::fprintf(stderr, "zolk: no screenshot: %s\n", error.c_str());
  }

  const WindowRunOptions& options_;
  const pc::MachineConfig config_;
  Presenter presenter_;
  AudioOutput* audio_;
  InputLog log_;
  std::unique_ptr<Session> session_;
  pc::Frame raw_;  // the machine's latest frame taken, without the bar and the overlay
  std::vector<uint64_t> hashes_;
  std::optional<uint64_t> stop_at_;  // a step or seek forward pauses at this retrace
  bool bar_on_ = false, overlay_ = false, dragging_ = false;
  SceneBar bar_;
  bool outline_made_ = false;
  size_t outline_steering_ = 0;
  RunStats stats_;
  WindowClock::Clock::duration time_let_go_{0};  // by the sessions before this one
  int volume_ = 100;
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
  int code = 0;
  pc::TextScreen screen;
  {
    WindowRun run(options, config, audio.get());
    // The program's time starts once the device plays, so that its first sounds are heard.
    if (audio) audio->wait_until_playing(kDeviceStartTimeout);
    code = run.run();
    if (options.stats) run.print_stats();
    if (!run.write_outputs() && code == 0) code = 1;
    screen = run.text_screen();
  }
  if (code == WindowRun::kExitStartPastEnd) return code;
  if (code > 0 && code < 128) {  // the program's own ending (128 + N: a signal)
    const std::string report = program_message_report("zolk", code, text_rows(screen.cells.data()),
                                                      platform::utf8_of(std::filesystem::current_path()));
    std::fputs(report.c_str(), stderr);
  } else if (platform::stderr_is_terminal()) {
    for (const auto& line : text_screen_lines(screen.cells.data()))
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  return code;
}

}  // namespace host::sdl
