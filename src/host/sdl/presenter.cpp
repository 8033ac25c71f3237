#include "host/sdl/presenter.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host::sdl {

namespace {

std::runtime_error sdl_error(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// Pictures larger than this are enlarged by the renderer, not the processor.
constexpr int64_t kProcessorScalingMaxPixels = 2'000'000;

// True when the renderer draws with OpenGL emulated on the processor (Mesa's llvmpipe): then the
// window's own surface costs a fraction of the processor time.
bool renders_with_software_gl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0)
    return false;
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

bool has_gpu_render_node() {
  for (int i = 128; i < 136; ++i) {
    std::string node = "/dev/dri/renderD" + std::to_string(i);
    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

// True when OpenGL can only be emulated, known before any renderer is made (making an OpenGL
// renderer on llvmpipe costs tens of megabytes and a noticeable start-up): SDL's software renderer
// was asked for, Mesa is told to render in software, the video driver has no renderer, or there is
// no graphics card's render node to open.
bool opengl_is_emulated() {
  if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER); driver && *driver)
    return strcasecmp(driver, "software") == 0;
  if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE"); soft && *soft && std::strcmp(soft, "0") != 0)
    return true;
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && (std::strcmp(video, "dummy") == 0 || std::strcmp(video, "offscreen") == 0)) return true;
  return !has_gpu_render_node();
}

// 0x00RRGGBB in four bytes, the scaler's own format.
bool is_scaler_format(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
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
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                             size.h, flags);
  if (!window_) throw sdl_error("cannot open a window");
  SDL_SetWindowMinimumSize(window_, 320, 240);
  if (!opengl_is_emulated()) {
    // No vsync: showing a frame never waits for the display, so it cannot hold the clock back; the
    // display shows the latest frame drawn.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && renders_with_software_gl(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    // The window system's own shared-memory surface, not a renderer's texture standing in for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_)) {
      SDL_DestroyWindow(window_);
      throw sdl_error("cannot draw into the window");
    }
  }
  // A black picture until the first frame arrives.
  image_.width = 320;
  image_.height = 200;
  image_.pixels.assign(64000, 0);
}

Presenter::~Presenter() {
  if (output_) SDL_DestroyTexture(output_);
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

const Image& Presenter::image() {
  if (!image_current_) render_frame(*last_frame_, image_);
  image_current_ = true;
  return image_;
}

void Presenter::show(const pc::Frame& frame, Clock::time_point now) {
  *incoming_ = frame;
  show_incoming(now);
}

void Presenter::show_incoming(Clock::time_point now) {
  if (take_incoming()) show_waiting(now);
}

bool Presenter::take_incoming() {
  if (!have_frame_ || !same_picture(*incoming_, *last_frame_)) {
    std::swap(last_frame_, incoming_);
    have_frame_ = true;
    image_current_ = false;
    pending_ = true;
  }
  return pending_;
}

void Presenter::show_waiting(Clock::time_point now) {
  if (!pending_) return;
  if (refresh_interval_.count()) {
    // Due times advance by the display's interval, with half a retrace to spare, so that 70 frames
    // a second on a 60 Hz display leave out one in seven, not every other one.
    if (now + std::chrono::microseconds(7000) < next_due_) return;
    next_due_ = now - next_due_ > refresh_interval_ ? now + refresh_interval_ : next_due_ + refresh_interval_;
  }
  pending_ = false;
  present(false);
}

void Presenter::redraw() { present(true); }

void Presenter::present(bool everything) {
  bool shown = renderer_ ? present_with_renderer(everything) : present_on_surface(everything);
  if (!shown) return;
  if (have_frame_ && first_frame_after_ == Clock::duration{0}) first_frame_after_ = Clock::now() - created_;
  ++frames_drawn_;
}

bool Presenter::present_on_surface(bool everything) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) {
    // A new surface (the window changed size): its contents are undefined.
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
    everything = true;
  }
  const Rect dst = picture_rect(s->w, s->h);
  if (everything) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    scaler_.reset();
  }
  SharpScaler::Rows rows;
  if (dst.w > 0 && dst.h > 0 && have_frame_) rows = scaler_.update(*last_frame_, dst.w, dst.h);
  // Only the areas that changed are written and sent: the pixels around them are as shown.
  areas_.clear();
  if (!rows.empty()) scaler_.changed_areas(areas_);
  if (!areas_.empty()) {
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    for (const Rect& area : areas_) {
      auto* first = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(dst.y + area.y) * s->pitch +
          static_cast<ptrdiff_t>(dst.x + area.x) * s->format->BytesPerPixel;
      if (is_scaler_format(s->format)) {
        scaler_.write_area(area, reinterpret_cast<uint32_t*>(first), s->pitch / 4);
      } else {
        staging_.resize(static_cast<size_t>(area.w) * area.h);
        scaler_.write_area(area, staging_.data(), area.w);
        SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, staging_.data(), area.w * 4,
                          s->format->format, first, s->pitch);
      }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  }
  if (everything) return SDL_UpdateWindowSurface(window_) == 0;
  if (areas_.empty()) return false;
  changed_rects_.clear();
  for (const Rect& area : areas_) changed_rects_.push_back({dst.x + area.x, dst.y + area.y, area.w, area.h});
  return SDL_UpdateWindowSurfaceRects(window_, changed_rects_.data(),
                                      static_cast<int>(changed_rects_.size())) == 0;
}

bool Presenter::present_with_renderer(bool everything) {
  const Rect dst = picture_in_output();
  if (dst.w <= 0 || dst.h <= 0) return false;
  SDL_Rect out{dst.x, dst.y, dst.w, dst.h};
  if (int64_t{dst.w} * dst.h > kProcessorScalingMaxPixels) {
    upload_source();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    draw_with_renderer(dst);
    SDL_RenderPresent(renderer_);
    return true;
  }
  if (!output_ || output_w_ != dst.w || output_h_ != dst.h) {
    if (output_) SDL_DestroyTexture(output_);
    output_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
    output_w_ = dst.w;
    output_h_ = dst.h;
    if (!output_) throw sdl_error("cannot make the picture texture");
    SDL_SetTextureScaleMode(output_, SDL_ScaleModeNearest);
    scaler_.reset();
    everything = true;
  }
  SharpScaler::Rows rows;
  if (have_frame_) rows = scaler_.update(*last_frame_, dst.w, dst.h);
  if (!rows.empty()) {
    SDL_Rect changed{0, rows.first, dst.w, rows.end - rows.first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(output_, &changed, &pixels, &pitch) != 0) return false;
    scaler_.write_rows(rows, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(output_);
  }
  if (rows.empty() && !everything) return false;
  // The back buffer's contents are undefined after a present: it is drawn whole each time.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, output_, nullptr, &out);
  SDL_RenderPresent(renderer_);
  return true;
}

void Presenter::upload_source() {
  const Image& img = image();
  int w = 0, h = 0;
  if (source_) SDL_QueryTexture(source_, nullptr, nullptr, &w, &h);
  if (!source_ || w != img.width || h != img.height) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, img.width,
                                img.height);
    if (!source_) throw sdl_error("cannot make the picture texture");
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(source_, nullptr, img.pixels.data(), img.width * 4);
}

void Presenter::draw_with_renderer(const Rect& dst) {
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

std::vector<uint32_t> Presenter::read_pixels(int& width, int& height) {
  std::vector<uint32_t> px;
  width = height = 0;
  if (!renderer_) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return px;
    width = s->w;
    height = s->h;
    px.resize(static_cast<size_t>(width) * height);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888,
                      px.data(), width * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  } else {
    // The back buffer is undefined after a present: draw it again, then read it.
    redraw();
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    px.resize(static_cast<size_t>(width) * height);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), width * 4);
  }
  for (auto& v : px) v &= 0xFFFFFF;
  return px;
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
    refresh_interval_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
}

void Presenter::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

Rect Presenter::picture_in_window() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return picture_rect(w, h);
}

Rect Presenter::picture_in_output() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  else SDL_GetWindowSizeInPixels(window_, &w, &h);
  return picture_rect(w, h);
}

}  // namespace host::sdl
