/*
 * Tries render nodes renderD128 to renderD135 and stops at the first that opens for reading and
 * writing, closing it again.
 */
#include "host/sdl/render_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace host::sdl {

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

}  // namespace host::sdl
