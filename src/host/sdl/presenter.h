// The window the picture is shown in: the frame drawn at the 4:3 shape of a CRT, as large as
// the window allows, with black bars around it. Sharp scaling: the picture is first enlarged by
// whole factors with nearest-pixel sampling, and only the remaining fraction is smoothed, so
// pixels stay crisp and evenly sized at any window size. Pictures up to about two million
// pixels are scaled on the processor (SharpScaler; cheap, and the same with or without a
// graphics card), larger ones by the renderer through an enlarged texture.
//
// Frames are shown as they change, at most as often as the display refreshes: on a 60 Hz
// display some of the 70 retraces a second are not shown, and the one shown is the latest.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

#include "host/frame_image.h"
#include "host/sdl/sharp_scaler.h"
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
  // Shows `frame`; a frame that looks like the one shown already costs no drawing. A frame
  // that comes sooner than the display can show it waits for a later call.
  void show(const pc::Frame& frame, Clock::time_point now = Clock::now());
  // Draws the current picture into the back buffer, without showing it.
  void draw();
  // Draws and shows the current picture again (after a resize or an expose).
  void redraw();
  void toggle_fullscreen();
  void set_title(const std::string& title);

  // The picture as it was last drawn, at its own size (the screenshot).
  const Image& image() const { return image_; }
  // The picture area, in window coordinates (mouse positions) and in renderer pixels.
  Rect picture_in_window() const;
  Rect picture_in_output() const;

  // The shortest time between two frames shown (zero: no limit).
  void set_refresh_interval(Clock::duration interval) { refresh_interval_ = interval; }
  // Takes the interval from the refresh rate of the display the window is on (no limit when
  // the display refreshes 70 times a second or more, or does not say).
  void follow_display_refresh();

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  uint64_t frames_drawn() const { return frames_drawn_; }

 private:
  void upload();
  bool draw_on_processor(const Rect& dst);
  bool draw_with_renderer(const Rect& dst);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool software_renderer_ = false;
  SDL_Texture* source_ = nullptr;  // the picture at its own size, sampled nearest
  SDL_Texture* scaled_ = nullptr;  // enlarged by whole factors, sampled linearly
  int scaled_w_ = 0, scaled_h_ = 0;
  SDL_Texture* output_ = nullptr;  // scaled on the processor to the picture area's size
  int output_w_ = 0, output_h_ = 0;
  bool output_stale_ = true;
  SharpScaler scaler_;
  bool have_frame_ = false;
  bool pending_ = false;  // a changed frame not shown yet
  pc::Frame last_frame_;
  Image image_;
  uint64_t frames_drawn_ = 0;
  Clock::duration refresh_interval_{0};
  Clock::time_point next_due_{};
};

}  // namespace host::sdl
