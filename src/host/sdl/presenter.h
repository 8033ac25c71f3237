// The window the picture is shown in: the frame drawn at the 4:3 shape of a CRT, as large as the
// window allows, with black bars around it. Sharp scaling: the picture is first enlarged by whole
// factors with nearest-pixel sampling, and only the remaining fraction is smoothed, so pixels stay
// crisp and evenly sized at any window size. Which path draws it, the window's own surface or a
// renderer's texture, is present_path.h's; a frame that changes nothing shows nothing.
//
// Frames are shown as they change, at most as often as the display refreshes: on a 60 Hz display
// some of the 70 retraces a second are not shown, and the one shown is the latest.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/sdl/present_path.h"
#include "host/sdl/view_geometry.h"

namespace host::sdl {

struct WindowOptions {
  int scale = 0;  // window size 320 x 240 times scale; 0: comfortable for the desktop
  bool fullscreen = false;
  std::string title = "zolk";
};

class Presenter {
 public:
  // Opens the window (SDL's video subsystem must be initialised); throws std::runtime_error.
  explicit Presenter(const WindowOptions& options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  using Clock = std::chrono::steady_clock;
  // A frame is shown in two steps, so that a caller may wait in between (the window's clock holds
  // a changed frame until its retrace is due): the frame is filled in place into incoming(),
  // whole (it holds an older frame); take_incoming() keeps it when it looks different from the
  // one kept (trading places with it) and says whether a changed frame waits to be shown;
  // show_waiting() shows it once the display can (a frame that comes sooner than the display
  // can show it waits for a later call).
  pc::Frame& incoming() { return *incoming_; }
  bool take_incoming();
  void show_waiting(Clock::time_point now = Clock::now());
  // The two steps at once, for a caller that does not wait (tests, benchmarks).
  void show(const pc::Frame& frame, Clock::time_point now = Clock::now());
  // Draws and shows the whole window again (after a resize or an expose).
  void redraw();
  // What the window shows now, as 0x00RRGGBB at its size in pixels.
  std::vector<uint32_t> read_pixels(int& width, int& height);
  void toggle_fullscreen();
  void set_title(const std::string& title);

  // The picture as it was last shown, at its own size (the screenshot).
  const Image& image();
  // The picture area, in window coordinates (mouse positions) and in renderer pixels.
  Rect picture_in_window() const;
  Rect picture_in_output() const;

  // Takes the interval from the refresh rate of the display the window is on (no limit when the
  // display refreshes 70 times a second or more, or does not say).
  void follow_display_refresh();

  SDL_Window* window() const { return window_; }
  uint64_t frames_drawn() const { return frames_drawn_; }
  // Time from the presenter's start to the first frame shown (zero before it).
  Clock::duration time_to_first_frame() const { return first_frame_after_; }

 private:
  // Shows what changed since the last frame shown; `everything` draws the whole window.
  void present(bool everything);
  const pc::Frame* shown_frame() const { return have_frame_ ? last_frame_.get() : nullptr; }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<PresentPath> path_;
  bool have_frame_ = false;
  bool pending_ = false;                                                   // a changed frame not shown yet
  std::unique_ptr<pc::Frame> last_frame_ = std::make_unique<pc::Frame>();  // the latest frame given
  std::unique_ptr<pc::Frame> incoming_ = std::make_unique<pc::Frame>();
  Image image_;
  bool image_current_ = true;
  Clock::time_point created_ = Clock::now();
  Clock::duration first_frame_after_{0};
  uint64_t frames_drawn_ = 0;
  Clock::duration refresh_interval_{0};
  Clock::time_point next_due_{};
};

}  // namespace host::sdl
