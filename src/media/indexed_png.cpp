/*
 * Turns PNG files into palette-indexed images and back, with libpng working on bytes held in
 * memory. Reading checks the signature and the picture's size, then takes one of two paths: a
 * palette PNG keeps its own indices and colours, while any other type is expanded to four bytes a
 * pixel and numbered by rgb_to_indexed. Writing builds the whole PNG in a byte vector before the
 * output file is touched. A libpng error jumps back to the setjmp test of the function that made
 * the call, which frees the libpng structs and returns false. On a failed read, *out may already
 * be partly overwritten.
 */
#include "media/indexed_png.h"

#include <png.h>

#include <cstring>
#include <map>
#include <vector>

#include "media/host_file.h"
#include "media/png_memory.h"

namespace media {

namespace {

// A true-colour picture as indices: colours as the DAC shows them (6 bits a channel) numbered
// in the order they first appear, from 0 (from 1 with an alpha channel, index 0 then being the
// fully transparent pixels), leaving out entries 246..255, which the program animates or
// overrides.
bool rgb_to_indexed(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
                    uint32_t height, bool alpha, PalettedImage* out, std::string* error) {
  // Indices handed out stay at or below 245, so 246 colours fit without an alpha channel and 245
  // with one.
  constexpr size_t kFirstAnimated = 246;
  out->palette.fill(0);
  out->image = IndexedImage(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  // Maps a colour packed from its three 6-bit channels to the palette index it was given.
  std::map<uint32_t, uint8_t> index;
  size_t next = alpha ? 1 : 0;
  for (size_t i = 0; i < out->image.pixels.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    // The colour stored under a fully transparent pixel is ignored and takes no entry. A partly
    // transparent pixel goes on below and is treated as opaque.
    if (alpha && p[3] == 0) {
      out->image.pixels[i] = 0;
      continue;
    }
    // The key is built after the reduction to 6 bits, so colours that look the same on the DAC
    // share an entry: red 200 and red 203 both become 50.
    const uint32_t key = uint32_t{to_dac(p[0])} << 16 | uint32_t{to_dac(p[1])} << 8 | to_dac(p[2]);
    // try_emplace leaves a known colour's index alone; only a new colour takes `next`, which is at
    // most 246 here and so fits a byte.
    auto [it, fresh] = index.try_emplace(key, static_cast<uint8_t>(next));
    if (fresh) {
      if (next >= kFirstAnimated) {
        *error = "'" + path + "' uses more than " + std::to_string(kFirstAnimated - (alpha ? 1 : 0)) +
            " colours as the display shows them (6 bits a channel); reduce it (for instance convert IN "
            "-colors " +
            std::to_string(kFirstAnimated - (alpha ? 1 : 0)) + " OUT.png) or give it a palette";
        return false;
      }
      for (int c = 0; c < 3; ++c) out->palette[3 * next + static_cast<size_t>(c)] = to_dac(p[c]);
      ++next;
    }
    out->image.pixels[i] = it->second;
  }
  // With alpha the count includes the reserved index 0, so three opaque colours give 4 entries.
  out->palette_entries = static_cast<uint16_t>(next);
  return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, PalettedImage* out, std::string* error, PngLimits limits) {
  std::vector<uint8_t> bytes;
  try {
    bytes = read_input_file(path);
  } catch (const FileError& e) {
    *error = e.what();
    return false;
  }
  // The length is tested first because png_sig_cmp reads 8 bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    *error = "'" + path + "' is not a PNG file";
    return false;
  }
  // The source starts after the 8 signature bytes already checked; png_set_sig_bytes below tells
  // libpng the same number, and the two must agree.
  PngSource source{bytes.data(), bytes.size(), 8};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  // The order matters: setjmp runs only once both structs exist, and libpng errors raised later in
  // this function land here with a nonzero result.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "'" + path + "' is a damaged PNG file";
    return false;
  }
  png_set_read_fn(png, &source, read_png_source);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  // Besides bounding memory, this keeps the later casts to uint16_t exact, so a caller's limits
  // must not exceed 65535.
  if (width == 0 || height == 0 || width > limits.max_width || height > limits.max_height) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "'" + path + "' is " + std::to_string(width) + " x " + std::to_string(height) +
        " pixels; at most " + std::to_string(limits.max_width) + " x " + std::to_string(limits.max_height) +
        " are taken here";
    return false;
  }
  if (color_type != PNG_COLOR_TYPE_PALETTE) {
    // Transparency can come from an alpha channel or from a tRNS chunk. It is settled before the
    // transforms are set up, because it decides whether a filler byte is needed.
    const bool alpha = (color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // These transforms bring every grey and true-colour layout to 8-bit RGBA: low depths and tRNS
    // are expanded, 16-bit samples cut to 8, grey tripled, and a missing alpha filled with 255.
    // The buffer below relies on exactly 4 bytes a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    // The row pointers lead into one block, so the buffer must not be resized until png_read_image
    // is done.
    for (png_uint_32 y = 0; y < height; ++y) rows.push_back(rgba.data() + size_t{y} * width * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return rgb_to_indexed(path, rgba, width, height, alpha, out, error);
  }
  // Spreads 1, 2 or 4-bit indices to one byte each without scaling them, as the pixel vector
  // needs.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  // The returned pointer refers to memory owned by the libpng structs, so the colours are copied
  // out before those are destroyed.
  png_get_PLTE(png, info, &colours, &count);
  out->palette.fill(0);
  out->palette_entries = static_cast<uint16_t>(count);
  for (int i = 0; i < count && i < 256; ++i) {
    out->palette[static_cast<size_t>(i) * 3] = to_dac(colours[i].red);
    out->palette[static_cast<size_t>(i) * 3 + 1] = to_dac(colours[i].green);
    out->palette[static_cast<size_t>(i) * 3 + 2] = to_dac(colours[i].blue);
  }
  out->image = IndexedImage(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  // Rows are decoded straight into the image. Indices stay as the file has them, 246..255
  // included, unlike on the true-colour path.
  for (png_uint_32 y = 0; y < height; ++y) rows.push_back(out->image.pixels.data() + size_t{y} * width);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The image must hold width x height pixels, since rows are taken from it unchecked. A width or
// height of 0 is refused by libpng and ends in the error branch.
bool write_indexed_png(const std::string& path, const IndexedImage& image, const DacPalette& palette,
                       std::string* error) {
  std::vector<uint8_t> bytes;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "cannot make the PNG for '" + path + "'";
    return false;
  }
  png_set_write_fn(png, &bytes, append_png_bytes, nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // The top two bits are repeated at the bottom so that the range is filled: 63 becomes 255, 32
  // becomes 130 and 0 stays 0.
  for (size_t i = 0; i < 256; ++i)
    colours[i] = {dac_to_8bit(palette[i * 3]), dac_to_8bit(palette[i * 3 + 1]),
                  dac_to_8bit(palette[i * 3 + 2])};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, image.pixels.data() + size_t{y} * image.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Reached only with a complete PNG, so an encoding error leaves the output file alone.
  try {
    write_output_file(path, bytes);
  } catch (const FileError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace media
