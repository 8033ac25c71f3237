// The window the picture is shown in: the frame drawn at the 4:3 shape of a CRT, as large as
// the window allows, with black bars around it. Sharp scaling: the picture is first enlarged by
// whole factors with nearest-pixel sampling, and only the remaining fraction is smoothed, so
// pixels stay crisp and evenly sized at any window size.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "host/sdl/frame_image.h"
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

  // Shows `frame`; a frame that looks like the one shown already costs no drawing.
  void show(const pc::Frame& frame);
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

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  uint64_t frames_drawn() const { return frames_drawn_; }

 private:
  void upload();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;  // the picture at its own size, sampled nearest
  SDL_Texture* scaled_ = nullptr;  // enlarged by whole factors, sampled linearly
  int scaled_w_ = 0, scaled_h_ = 0;
  bool have_frame_ = false;
  pc::Frame last_frame_;
  Image image_;
  uint64_t frames_drawn_ = 0;
};

}  // namespace host::sdl
