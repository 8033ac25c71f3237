// zolktool image: encode an indexed PNG as one PKSC image, or draw one the way the program
// does (decode_frame, or draw_sprite when clipped) into a 64000-byte screen.
#include <cstdio>

#include "gfx/pksc.h"
#include "gfx/sprite.h"
#include "media/indexed_png.h"
#include "media/pksc_encoder.h"
#include "tools/decode_memory.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool image encode IN.png OUT [--transparent N] [--delta PREV.png]\n"
    "       zolktool image draw IMAGE --at X,Y --scale N/D [--clip L,R,T,B] [--onto RAW] --raw OUT\n"
    "encode: IN.png is an indexed PNG at most 320 pixels wide; pixels of colour N are left\n"
    "  undrawn (skip runs); with --delta only the pixels that differ from PREV.png are drawn,\n"
    "  for a frame drawn over its predecessor.\n"
    "draw: IMAGE holds one PKSC image. It is drawn with its first pixel at (X, Y) at the size\n"
    "  |N|/|D| <= 1 (N < 0 flips top to bottom, D < 0 mirrors left to right) by decode_frame,\n"
    "  or, with --clip, by draw_sprite writing only columns L..R and rows T..B. The screen starts\n"
    "  as the 64000 bytes of RAW (zeros without --onto); OUT receives its 64000 bytes.\n";

// Reads one PNG, or two with --delta, and writes OUT only after the encoding has succeeded.
int encode(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"transparent", "delta"});
  if (a.positional.size() != 2) throw UsageError("image encode takes IN.png and OUT");
  // prev is declared out here because options.previous points into it until encode_pksc returns;
  // inside the --delta block it would be gone by then.
  media::PalettedImage in, prev;
  std::string error;
  if (!media::read_indexed_png(a.positional[0], &in, &error, {320, 200})) throw ToolError(error);
  media::PkscOptions options;
  if (auto t = a.get("transparent"))
    options.transparent = static_cast<uint8_t>(parse_numbers(*t, ',', 1, 0, 255, "--transparent")[0]);
  if (auto d = a.get("delta")) {
    if (!media::read_indexed_png(*d, &prev, &error, {320, 200})) throw ToolError(error);
    // Only a pointer is handed over. Without --delta it is not set and the image is encoded by
    // itself.
    options.previous = &prev.image;
  }
  std::vector<uint8_t> out;
  try {
    out = media::encode_pksc(in.image, options);
  } catch (const media::PkscError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  write_bytes(a.positional[1], out);
  std::printf("%s: %u x %u, %zu bytes\n", a.positional[1].c_str(), in.image.width, in.image.height,
              out.size());
  return 0;
}

// Prepares an image segment and a screen, has the program's own routine draw into them, and writes
// the whole screen out, whatever the size of the image.
int draw(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"at", "scale", "clip", "onto", "raw"});
  if (a.positional.size() != 1) throw UsageError("image draw takes one IMAGE");
  if (!a.get("at") || !a.get("scale") || !a.get("raw"))
    throw UsageError("image draw needs --at, --scale and --raw");
  // The routines take 16-bit coordinates, so both ways of writing one are accepted: -10 and 65526
  // become the same value, for an image that starts left of or above the screen.
  const auto at = parse_numbers(*a.get("at"), ',', 2, -32768, 65535, "--at");
  const auto scale = parse_numbers(*a.get("scale"), '/', 2, -32768, 32767, "--scale");
  const std::vector<uint8_t> image = read_bytes(a.positional[0]);
  // put_at_segment_end would refuse this as well, but without naming the file. Exactly 65536 bytes
  // are allowed.
  if (image.size() > 0x10000) throw ToolError(a.positional[0] + ": an image lies within one 64 KiB segment");
  std::vector<uint8_t> onto;
  if (auto o = a.get("onto")) {
    onto = read_bytes(*o);
    // Only a full screen is taken, as screen_buffer would quietly pad a short one or cut a long
    // one.
    if (onto.size() != 64000)
      throw ToolError(*o + ": a screen is 64000 bytes, not " + std::to_string(onto.size()));
  }
  DecodeMemory box;
  const pc::FarPtr img = box.put_at_segment_end(image);
  // Without --onto the vector is empty, which gives a screen of zeros.
  const uint16_t dest = box.screen_buffer(onto);
  const auto x = static_cast<uint16_t>(at[0]), y = static_cast<uint16_t>(at[1]);
  const auto num = static_cast<int16_t>(scale[0]), den = static_cast<int16_t>(scale[1]);
  if (auto c = a.get("clip")) {
    // The four numbers keep the order of the option, left, right, top, bottom, which is also the
    // order draw_sprite is given them in.
    const auto r = parse_numbers(*c, ',', 4, 0, 65535, "--clip");
    zolk::draw_sprite(box.memory(), img, x, y, num, den, static_cast<uint16_t>(r[0]),
                      static_cast<uint16_t>(r[1]), static_cast<uint16_t>(r[2]), static_cast<uint16_t>(r[3]),
                      dest);
  } else {
    zolk::decode_frame(box.memory(), img, x, y, num, den, dest);
  }
  write_bytes(*a.get("raw"), box.read({dest, 0}, 64000));
  return 0;
}

}  // namespace

int cmd_image(const Args& args) {
  return run_subcommand("image", kUsage, args, {{"encode", encode}, {"draw", draw}});
}

}  // namespace tools
