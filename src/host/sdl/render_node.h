// Whether a graphics card can be reached for OpenGL before any renderer is made.
#pragma once

namespace host::sdl {

// Linux: a DRM render node opens. Windows: always (its drivers have no such node; the
// renderer's own name tells an emulation apart).
bool has_gpu_render_node();

}  // namespace host::sdl
