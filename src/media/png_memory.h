// libpng reading from and writing to memory, so that PNG files go through host_file.h.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace media {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

inline void read_png_source(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > s->size - s->at) png_error(png, "cut off");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

// Errors end in the caller's setjmp without libpng printing them; the caller reports them.
inline void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void png_quiet_warning(png_structp, png_const_charp) {}

inline void append_png_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

}  // namespace media
