// How the scaled picture gets into the window: one path per kind of output, both drawing only
// what changed (SharpScaler finds the rows and columns) and showing nothing for a frame that
// changes nothing.
//
// - The surface path: without a graphics card (OpenGL emulated on the processor, as on a virtual
//   X server) there is no renderer at all: the changed rows go straight into the window's own
//   surface (the window system's shared memory) and only those are sent, a rectangle per run of
//   changed rows as wide as the columns changed in it; the black bars are drawn only when the
//   window's size changes.
// - The texture path: with a graphics card the changed rows go into a streaming texture the
//   renderer draws. Pictures larger than about two million pixels are enlarged by the renderer
//   instead (the picture at its own size, enlarged by whole factors into a texture sampled
//   linearly).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/picture_rect.h"
#include "pc/vga.h"

namespace host::sdl {

class PresentPath {
 public:
  virtual ~PresentPath() = default;
  // Draws `frame` (nothing before the first: the bars alone) into the picture area, what changed
  // since the last call or, with `everything`, the whole window; false when nothing was shown.
  virtual bool present(const pc::Frame* frame, bool everything) = 0;
  // The output's size in its own pixels (more than the window's size on a high-density display).
  virtual void output_size(int& width, int& height) const = 0;
  // What the window shows now, as 0x00RRGGBB at the output's size (`frame` as last presented).
  virtual std::vector<uint32_t> read_pixels(const pc::Frame* frame, int& width, int& height) = 0;
};

// The texture path when the window has a graphics card to draw it; nothing when OpenGL would be
// emulated on the processor (known before any renderer is made where possible: an OpenGL
// renderer on llvmpipe costs tens of megabytes and a noticeable start-up).
std::unique_ptr<PresentPath> texture_path(SDL_Window* window);
// The surface path; throws std::runtime_error when the window has no surface.
std::unique_ptr<PresentPath> surface_path(SDL_Window* window);

}  // namespace host::sdl
