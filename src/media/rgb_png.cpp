/*
 * Builds a PNG completely in memory with libpng and then hands the bytes to the file writer. A
 * failure in libpng therefore happens before the output file is touched. Failures are reported
 * through the return value and the optional message.
 */
#include "media/rgb_png.h"

#include <png.h>

#include "media/host_file.h"
#include "media/png_memory.h"

namespace media {

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                   std::string* error) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
    if (error) *error = "no picture to write to '" + path + "'";
    return false;
  }
  std::vector<uint8_t> bytes;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Filled before setjmp so that nothing the error path needs changes after it.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // A libpng error jumps back here with a nonzero value, so this branch serves failed creation and
  // any later failure alike. The jump runs no destructors, which is why the vectors are made
  // before it.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "cannot make the PNG for '" + path + "'";
    return false;
  }
  png_set_write_fn(png, &bytes, append_png_bytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = &pixels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      // Bits 24 to 31 are dropped: 0x00FF8000 becomes 255, 128, 0.
      row[x * 3] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  // Released before the file is written, so an exception from there leaks nothing.
  png_destroy_write_struct(&png, &info);
  try {
    write_output_file(path, bytes);
  } catch (const FileError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace media
