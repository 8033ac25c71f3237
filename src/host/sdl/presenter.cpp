#include "host/sdl/presenter.h"

#include <stdexcept>

namespace host::sdl {

namespace {

std::runtime_error sdl_error(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// True when the renderer draws with OpenGL emulated on the processor (Mesa's llvmpipe, as on a
// virtual X server): then SDL's own software renderer on the X server's shared memory costs a
// fraction of the processor time.
bool renders_with_software_gl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0) return false;
  if (!SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  std::string renderer_name(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (renderer_name.find(soft) != std::string::npos) return true;
  return false;
}

int software_renderer_index() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "software") return i;
  }
  return -1;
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
  if (renderer_ && renders_with_software_gl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    // The software renderer, on the window system's own shared-memory surface rather than
    // through another renderer's texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, software_renderer_index(), 0);
  }
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw sdl_error("cannot draw into the window");
  }
  SDL_RendererInfo info{};
  software_renderer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && std::string(info.name) == "software";
  // A black picture until the first frame arrives.
  image_.width = 320;
  image_.height = 200;
  image_.pixels.assign(64000, 0);
}

Presenter::~Presenter() {
  if (output_) SDL_DestroyTexture(output_);
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (source_) SDL_DestroyTexture(source_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void Presenter::show(const pc::Frame& frame, Clock::time_point now) {
  if (!have_frame_ || !same_picture(frame, last_frame_)) {
    last_frame_ = frame;
    have_frame_ = true;
    pending_ = true;
  }
  if (!pending_) return;
  if (refresh_interval_.count()) {
    // Due times advance by the display's interval, with half a retrace to spare, so that 70
    // frames a second on a 60 Hz display leave out one in seven, not every other one.
    if (now + std::chrono::microseconds(7000) < next_due_) return;
    next_due_ = now - next_due_ > refresh_interval_ ? now + refresh_interval_ : next_due_ + refresh_interval_;
  }
  pending_ = false;
  render_frame(last_frame_, image_);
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
  output_stale_ = true;
}

void Presenter::draw() {
  if (!source_) upload();
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  Rect dst = picture_in_output();
  if (dst.w <= 0 || dst.h <= 0) return;
  constexpr int64_t kProcessorScalingMaxPixels = 2'000'000;
  if ((software_renderer_ || int64_t{dst.w} * dst.h <= kProcessorScalingMaxPixels) && draw_on_processor(dst)) return;
  if (draw_with_renderer(dst)) return;
  SDL_Rect out{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderCopy(renderer_, source_, nullptr, &out);
}

bool Presenter::draw_on_processor(const Rect& dst) {
  if (!output_ || output_w_ != dst.w || output_h_ != dst.h) {
    if (output_) SDL_DestroyTexture(output_);
    output_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
    output_w_ = dst.w;
    output_h_ = dst.h;
    output_stale_ = true;
    if (!output_) return false;
    SDL_SetTextureScaleMode(output_, SDL_ScaleModeNearest);
  }
  if (output_stale_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(output_, nullptr, &pixels, &pitch) != 0) return false;
    scaler_.scale(image_, dst.w, dst.h, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(output_);
    output_stale_ = false;
  }
  SDL_Rect out{dst.x, dst.y, dst.w, dst.h};
  return SDL_RenderCopy(renderer_, output_, nullptr, &out) == 0;
}

bool Presenter::draw_with_renderer(const Rect& dst) {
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
      return SDL_RenderCopy(renderer_, scaled_, nullptr, &out) == 0;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    return false;
  }
  return SDL_RenderCopy(renderer_, source_, nullptr, &out) == 0;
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

void Presenter::follow_display_refresh() {
  SDL_DisplayMode mode{};
  refresh_interval_ = Clock::duration{0};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 && mode.refresh_rate < 70)
    refresh_interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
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
