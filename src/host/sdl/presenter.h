// The window the picture is shown in: the frame drawn at the 4:3 shape of a CRT, as large as the
// window allows, with black bars around it. Sharp scaling: the picture is first enlarged by whole
// factors with nearest-pixel sampling, and only the remaining fraction is smoothed, so pixels stay
// crisp and evenly sized at any window size. Pictures up to about two million pixels are scaled on
// the processor (SharpScaler; cheap, and the same with or without a graphics card), larger ones by
// the renderer through an enlarged texture.
//
// Without a graphics card (OpenGL emulated on the processor, as on a virtual X server) there is no
// renderer at all: the scaler writes the changed rows straight into the window's own surface (the
// window system's shared memory) and only those are sent, a rectangle per run of changed rows as
// wide as the columns changed in it; the black bars are drawn only when the window's size changes.
// With a graphics card the changed rows go into a streaming texture the renderer draws. Either way
// a frame that changes nothing shows nothing.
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
#include "host/sdl/view_geometry.h"
#include "host/sharp_scaler.h"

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
  // Shows `frame`; a frame that looks like the one shown already costs no drawing. A frame that
  // comes sooner than the display can show it waits for a later call.
  void show(const pc::Frame& frame, Clock::time_point now = Clock::now());
  // The same without a copy: the frame to fill in place, whole (it holds an older frame), then
  // shown by show_incoming(). A changed frame trades places with the one kept.
  pc::Frame& incoming() { return *incoming_; }
  void show_incoming(Clock::time_point now = Clock::now());
  // show_incoming() in two steps, for a caller that waits before showing: takes the incoming
  // frame (true when a changed frame waits to be shown), then shows it once the display can.
  bool take_incoming();
  void show_waiting(Clock::time_point now = Clock::now());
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
  // The renderer, or nothing when the picture goes straight into the window's surface.
  SDL_Renderer* renderer() const { return renderer_; }
  uint64_t frames_drawn() const { return frames_drawn_; }
  // Time from the presenter's start to the first frame shown (zero before it).
  Clock::duration time_to_first_frame() const { return first_frame_after_; }

 private:
  // Shows what changed since the last frame shown; `everything` draws the whole window.
  void present(bool everything);
  bool present_on_surface(bool everything);
  bool present_with_renderer(bool everything);
  void draw_with_renderer(const Rect& dst);
  void upload_source();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The window surface in use, and its size, to tell when the window system made a new one.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  std::vector<uint32_t> staging_;        // scaled rows for a surface of another pixel format
  std::vector<Rect> areas_;              // the parts of the picture changed by this frame
  std::vector<SDL_Rect> changed_rects_;  // and where they are in the window
  SDL_Texture* source_ = nullptr;        // the picture at its own size, sampled nearest
  SDL_Texture* scaled_ = nullptr;        // enlarged by whole factors, sampled linearly
  int scaled_w_ = 0, scaled_h_ = 0;
  SDL_Texture* output_ = nullptr;  // scaled on the processor to the picture area's size
  int output_w_ = 0, output_h_ = 0;
  SharpScaler scaler_;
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
