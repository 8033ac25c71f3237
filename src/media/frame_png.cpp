/*
 * Turns the palette indices of one 320 x 200 frame into RGB rows and hands them to libpng from top
 * to bottom. Failures are reported through the return value and the optional message.
 */
#include "media/frame_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace media {

bool write_frame_png(const std::string& path, const pc::Frame& frame, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create '" + path + "'";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports a later error by jumping back here, so this branch also cleans up after
  // failures in the calls below.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (error) *error = "cannot write PNG '" + path + "'";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(320 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t index = frame.pixels[static_cast<size_t>(y * 320 + x)];
      // Each DAC entry holds three components: index 5 reads entries 15 to 17.
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = pc::dac_to_8bit(frame.dac[index * 3 + c]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a failing close counts as a failed write.
  bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot finish '" + path + "'";
  return ok;
}

}  // namespace media
