#include "host/sdl/presenter.h"

#include <stdexcept>

namespace host::sdl {

namespace {

std::runtime_error sdl_error(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

}  // namespace

Presenter::Presenter(const WindowOptions& options) {
  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect desktop{0, 0, 1280, 960};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    scale = comfortable_scale(desktop.w, desktop.h);
  }
  Size size = window_size_for_scale(scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.w, size.h, flags);
  if (!window_) throw sdl_error("cannot open a window");
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // No vsync: showing a frame never waits for the display, so it cannot hold the clock back;
  // the display shows the latest frame drawn.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw sdl_error("cannot draw into the window");
  }
  // A black picture until the first frame arrives.
  image_.width = 320;
  image_.height = 200;
  image_.pixels.assign(64000, 0);
}

Presenter::~Presenter() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (source_) SDL_DestroyTexture(source_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void Presenter::show(const pc::Frame& frame) {
  if (have_frame_ && same_picture(frame, last_frame_)) return;
  last_frame_ = frame;
  have_frame_ = true;
  render_frame(frame, image_);
  upload();
  redraw();
}

void Presenter::upload() {
  int w = 0, h = 0;
  if (source_) SDL_QueryTexture(source_, nullptr, nullptr, &w, &h);
  if (!source_ || w != image_.width || h != image_.height) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                image_.width, image_.height);
    if (!source_) throw sdl_error("cannot make the picture texture");
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(source_, nullptr, image_.pixels.data(), image_.width * 4);
}

void Presenter::draw() {
  if (!source_) upload();
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  Rect dst = picture_in_output();
  if (dst.w <= 0 || dst.h <= 0) return;
  SDL_Rect out{dst.x, dst.y, dst.w, dst.h};
  int fx = prescale_factor(image_.width, dst.w), fy = prescale_factor(image_.height, dst.h);
  int sw = image_.width * fx, sh = image_.height * fy;
  bool exact = sw == dst.w && sh == dst.h;
  if (!exact && SDL_RenderTargetSupported(renderer_)) {
    if (!scaled_ || sw != scaled_w_ || sh != scaled_h_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      scaled_w_ = sw;
      scaled_h_ = sh;
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &out);
      return;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  SDL_RenderCopy(renderer_, source_, nullptr, &out);
}

void Presenter::redraw() {
  draw();
  SDL_RenderPresent(renderer_);
  ++frames_drawn_;
}

void Presenter::toggle_fullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

void Presenter::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

Rect Presenter::picture_in_window() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return picture_rect(w, h);
}

Rect Presenter::picture_in_output() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return picture_rect(w, h);
}

}  // namespace host::sdl
