// zolktool gra: build a sprite sheet (.gra) from indexed PNGs, or unpack one into PNGs.
#include <cstdio>
#include <filesystem>

#include "media/indexed_png.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "platform/utf8.h"
#include "tools/decode_memory.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool gra build OUT.gra IMAGE.png... [--transparent N] [--palette FILE]\n"
    "                          [--palette-out FILE.pal] [--exact]\n"
    "       zolktool gra unpack IN.gra OUTDIR [--palette FILE] [--background N]\n"
    "build: image i of the sheet is the i-th PNG (indexed or RGB, at most 320 pixels wide; an RGBA\n"
    "  PNG's transparent pixels read as index 0, for --transparent 0), encoded as a\n"
    "  PKSC image; pixels of index N (in each PNG) are left undrawn. Everything must fit in 64 KiB.\n"
    "  A sheet has no palette: it is drawn in the palette of what it is shown over (pointers in\n"
    "  the title's, zoomed images in v2intro6.ani's). --palette FILE puts the images' colours onto\n"
    "  that palette (the nearest entry for a colour it lacks); without it, images with palettes of\n"
    "  their own are put onto one shared palette as ani build does, which --palette-out writes\n"
    "  (768 bytes) for the animation or picture the sheet is shown with. --exact refuses, naming\n"
    "  the image, instead of using any colour but an image's own.\n"
    "unpack: writes OUTDIR/image_000.png ... as drawn by the program onto colour N (0), in the\n"
    "  colours of FILE (768 palette bytes or an indexed PNG; the VGA's default palette without).\n";

// Works in stages: read all PNGs, bring them onto one palette, encode each, join them, and only
// then write. An input that fails at any of these stages therefore leaves an existing OUT.gra as
// it was.
int build(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"transparent", "palette", "palette-out"}, {"exact"});
  const bool exact = a.has("exact");
  // The first positional argument is the output and the rest are images, so image i is positional
  // i + 1; the error messages below rely on this.
  if (a.positional.size() < 2) throw UsageError("gra build takes OUT.gra and at least one IMAGE.png");
  std::optional<uint8_t> transparent;
  if (auto t = a.get("transparent"))
    transparent = static_cast<uint8_t>(parse_numbers(*t, ',', 1, 0, 255, "--transparent")[0]);
  std::vector<media::PalettedImage> pngs;
  for (size_t i = 1; i < a.positional.size(); ++i) {
    media::PalettedImage in;
    std::string error;
    // The limits are those of the screen, 320 x 200.
    if (!media::read_indexed_png(a.positional[i], &in, &error, {320, 200})) throw ToolError(error);
    pngs.push_back(std::move(in));
  }
  // The file names go along in the same order as the images, and --exact and the transparent index
  // are handed over too, since colours may change their index here.
  const media::SharedPalette shared =
      share_images_palette(pngs, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()),
                           a.get("palette"), exact, transparent);
  media::PkscOptions options;
  // Taken from the shared result and not from the command line, as it has to match the indices of
  // shared.images.
  options.transparent = shared.transparent;
  std::vector<media::Bytes> images;
  for (size_t i = 0; i < shared.images.size(); ++i) {
    try {
      images.push_back(media::encode_pksc(shared.images[i], options));
    } catch (const media::PkscError& e) {
      throw ToolError(a.positional[i + 1] + ": " + e.what());
    }
  }
  media::Bytes sheet;
  // The images are encoded one by one without regard to their sum; a sheet that cannot be built is
  // reported under the output's name, as no single image is at fault.
  try {
    sheet = media::build_sprite_sheet(images);
  } catch (const media::ContainerError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  write_bytes(a.positional[0], sheet);
  // These are the colours the sheet's indices now refer to, so the file belongs to this build of
  // the sheet.
  if (auto out = a.get("palette-out")) write_bytes(*out, shared.palette);
  // A sheet has no palette: how its colours get into the one it is drawn in.
  if (!a.get("palette"))
    std::printf(
        "the sheet is drawn in the palette of what it is shown over (pointers: the title's, v2intro5.ani's; "
        "zoomed images: v2intro6.ani's): give it that palette with --palette FILE (ani build --palette-out "
        "writes one), or bring these colours into it with --palette-out SHEET.pal and ani build "
        "--palette SHEET.pal for that animation\n");
  else if (shared.approximated)
    std::printf(
        "%zu colours are not in %s and show as the nearest entry; to show one exactly, put it into that "
        "palette: build the animation with a frame using it (ani build ... --palette-out %s), then gra build "
        "again\n",
        shared.approximated, a.get("palette")->c_str(), a.get("palette")->c_str());
  std::printf("%s: %zu images, %zu bytes\n", a.positional[0].c_str(), images.size(), sheet.size());
  return 0;
}

// Draws each image with the program's decoder and saves the result, so the PNGs show the
// background colour where an image leaves pixels undrawn. The first image that cannot be drawn or
// saved ends the command; PNGs written before it stay.
int unpack(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"palette", "background"});
  if (a.positional.size() != 2) throw UsageError("gra unpack takes IN.gra and OUTDIR");
  // The palette only colours the PNGs; the indices in them are the ones the decoder drew.
  const media::DacPalette pal = a.get("palette") ? read_palette(*a.get("palette")) : default_palette();
  uint8_t background = 0;
  if (auto b = a.get("background"))
    background = static_cast<uint8_t>(parse_numbers(*b, ',', 1, 0, 255, "--background")[0]);
  std::vector<media::Bytes> images;
  try {
    images = media::read_sprite_sheet(read_bytes(a.positional[0]));
  } catch (const media::ContainerError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  // Comes after the sheet has been read, so a damaged input does not leave a new directory behind.
  make_output_dir(a.positional[1]);
  // One memory serves all images, because decode_pksc_image replaces both the image and the screen
  // each time.
  DecodeMemory box;
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string what = a.positional[0] + ": image " + std::to_string(i);
    const media::IndexedImage img = decode_pksc_image(box, images[i], background, what);
    char name[32];
    // Padded to three digits so that names sort in the sheet's order: 7 gives image_007.png.
    // Number 1000 and above simply take more digits.
    std::snprintf(name, sizeof name, "image_%03zu.png", i);
    const std::string path = platform::utf8_of(platform::path_from_utf8(a.positional[1]) / name);
    std::string error;
    if (!media::write_indexed_png(path, img, pal, &error)) throw ToolError(error);
    std::printf("image %zu: %u x %u, %zu bytes -> %s\n", i, img.width, img.height, images[i].size(),
                path.c_str());
  }
  return 0;
}

}  // namespace

int cmd_gra(const Args& args) {
  return run_subcommand("gra", kUsage, args, {{"build", build}, {"unpack", unpack}});
}

}  // namespace tools
