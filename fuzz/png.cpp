// The tools' PNG reader (ani build, gra build, image encode, pic encode, --palette): the input
// is a PNG file after a parameter byte for the size limit. It is read into an image within the
// limit or refused with a reason, never anything else; the header is checked against the limit
// before any pixel is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "media/indexed_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzz::scratch_dir("png") / "input.png";
  fuzz::Params params(data, size);
  const media::PngLimits limits = params.u8() & 1 ? media::PngLimits{4096, 4096} : media::PngLimits{320, 200};
  fuzz::write_file(file, params.rest(), params.rest_size());
  media::PalettedImage img;
  std::string error;
  if (media::read_indexed_png(file.string(), &img, &error, limits)) {
    if (img.image.width > limits.max_width || img.image.height > limits.max_height)
      fuzz::fail("an image past the limit");
    if (img.image.pixels.size() != size_t{img.image.width} * img.image.height)
      fuzz::fail("pixels and size differ");
  } else if (error.empty()) {
    fuzz::fail("a refusal without a reason");
  }
  return 0;
}
