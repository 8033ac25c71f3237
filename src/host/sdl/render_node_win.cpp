/*
 * Reports a render node unconditionally, without asking the system anything.
 */
#include "host/sdl/render_node.h"

namespace host::sdl {

bool has_gpu_render_node() { return true; }

}  // namespace host::sdl
