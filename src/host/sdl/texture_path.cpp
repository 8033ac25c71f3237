// The texture path (present_path.h): the changed rows into a streaming texture the renderer
// draws, or, for very large pictures, the picture enlarged by the renderer.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/frame_image.h"
#include "host/sdl/present_path.h"
#include "host/sdl/render_node.h"
#include "host/sharp_scaler.h"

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

// True when OpenGL can only be emulated: SDL's software renderer was asked for, Mesa is told to
// render in software, the video driver has no renderer, or there is no graphics card's render
// node to open.
bool opengl_is_emulated() {
  if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER); driver && *driver)
    return strcasecmp(driver, "software") == 0;
  if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE"); soft && *soft && std::strcmp(soft, "0") != 0)
    return true;
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && (std::strcmp(video, "dummy") == 0 || std::strcmp(video, "offscreen") == 0)) return true;
  return !has_gpu_render_node();
}

class TexturePath final : public PresentPath {
 public:
  explicit TexturePath(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TexturePath() override {
    if (output_) SDL_DestroyTexture(output_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (source_) SDL_DestroyTexture(source_);
    SDL_DestroyRenderer(renderer_);
  }
  TexturePath(const TexturePath&) = delete;
  TexturePath& operator=(const TexturePath&) = delete;

  bool present(const pc::Frame* frame, bool everything) override {
    int w = 0, h = 0;
    output_size(w, h);
    const Rect dst = picture_rect(w, h);
    if (dst.w <= 0 || dst.h <= 0) return false;
    if (int64_t{dst.w} * dst.h > kProcessorScalingMaxPixels) return present_enlarged(frame, dst);
    if (!output_ || output_w_ != dst.w || output_h_ != dst.h) {
      if (output_) SDL_DestroyTexture(output_);
      output_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
      output_w_ = dst.w;
      output_h_ = dst.h;
      if (!output_) throw sdl_error("cannot make the picture texture");
      SDL_SetTextureScaleMode(output_, SDL_ScaleModeNearest);
      scaler_.reset();
      everything = true;
    }
    SharpScaler::Rows rows;
    if (frame) rows = scaler_.update(*frame, dst.w, dst.h);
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
    SDL_Rect out{dst.x, dst.y, dst.w, dst.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, output_, nullptr, &out);
    SDL_RenderPresent(renderer_);
    return true;
  }

  void output_size(int& width, int& height) const override {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  }

  std::vector<uint32_t> read_pixels(const pc::Frame* frame, int& width, int& height) override {
    // The back buffer is undefined after a present: draw it again, then read it.
    present(frame, true);
    output_size(width, height);
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), width * 4);
    return px;
  }

 private:
  // The picture at its own size, enlarged by whole factors into a texture sampled linearly to
  // the picture area.
  bool present_enlarged(const pc::Frame* frame, const Rect& dst) {
    if (frame) render_frame(*frame, image_);
    if (image_.width > 0) upload_source();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (image_.width > 0) draw_source(dst);
    SDL_RenderPresent(renderer_);
    return true;
  }

  void upload_source() {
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

  void draw_source(const Rect& dst) {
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

  SDL_Renderer* renderer_;
  SharpScaler scaler_;
  SDL_Texture* output_ = nullptr;  // scaled on the processor to the picture area's size
  int output_w_ = 0, output_h_ = 0;
  Image image_;                    // the picture at its own size, for the renderer to enlarge
  SDL_Texture* source_ = nullptr;  // that picture, sampled nearest
  SDL_Texture* scaled_ = nullptr;  // enlarged by whole factors, sampled linearly
  int scaled_w_ = 0, scaled_h_ = 0;
};

}  // namespace

std::unique_ptr<PresentPath> texture_path(SDL_Window* window) {
  if (opengl_is_emulated()) return nullptr;
  // No vsync: showing a frame never waits for the display, so it cannot hold the clock back; the
  // display shows the latest frame drawn.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) return nullptr;
  if (renders_with_software_gl(renderer)) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return std::make_unique<TexturePath>(renderer);
}

}  // namespace host::sdl
