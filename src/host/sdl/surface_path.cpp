// The surface path (present_path.h): the changed rows straight into the window's own surface.
#include <stdexcept>
#include <string>

#include "host/sdl/present_path.h"
#include "host/sharp_scaler.h"

namespace host::sdl {

namespace {

// 0x00RRGGBB in four bytes, the scaler's own format.
bool is_scaler_format(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
}

class SurfacePath final : public PresentPath {
 public:
  explicit SurfacePath(SDL_Window* window) : window_(window) {}

  bool present(const pc::Frame* frame, bool everything) override {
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
    if (dst.w > 0 && dst.h > 0 && frame) rows = scaler_.update(*frame, dst.w, dst.h);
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
    for (const Rect& area : areas_)
      changed_rects_.push_back({dst.x + area.x, dst.y + area.y, area.w, area.h});
    return SDL_UpdateWindowSurfaceRects(window_, changed_rects_.data(),
                                        static_cast<int>(changed_rects_.size())) == 0;
  }

  void output_size(int& width, int& height) const override {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
  }

  std::vector<uint32_t> read_pixels(const pc::Frame*, int& width, int& height) override {
    std::vector<uint32_t> px;
    width = height = 0;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return px;
    width = s->w;
    height = s->h;
    px.resize(static_cast<size_t>(width) * height);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888,
                      px.data(), width * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return px;
  }

 private:
  SDL_Window* window_;
  // The window surface in use, and its size, to tell when the window system made a new one.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  SharpScaler scaler_;
  std::vector<uint32_t> staging_;        // scaled rows for a surface of another pixel format
  std::vector<Rect> areas_;              // the parts of the picture changed by this frame
  std::vector<SDL_Rect> changed_rects_;  // and where they are in the window
};

}  // namespace

std::unique_ptr<PresentPath> surface_path(SDL_Window* window) {
  // The window system's own shared-memory surface, not a renderer's texture standing in for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window))
    throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
  return std::make_unique<SurfacePath>(window);
}

}  // namespace host::sdl
