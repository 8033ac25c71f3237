// zolktool pic: encode an indexed PNG as a PIC picture, decode one the way the program does,
// or run the decompressor on a raw stream.
#include <cstdio>

#include "gfx/pic_stream.h"
#include "gfx/picture.h"
#include "media/indexed_png.h"
#include "media/pic_encoder.h"
#include "tools/decode_memory.h"
#include "tools/program_sandbox.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool pic encode IN.png OUT.pic [--codes 4|8|20] [--palette FILE [--exact] [--use-reserved]]\n"
    "       zolktool pic decode FILE [--raw OUT] [--palette PAL] [--png OUT.png]\n"
    "       zolktool pic unpack STREAM --raw OUT\n"
    "encode: IN.png is a 320 x 200 indexed or RGB PNG; its palette (6-bit) goes with it. The pixels'\n"
    "  code set is the smallest of 4, 8 and 20 codes unless --codes says which. --palette FILE\n"
    "  (768 palette bytes or an indexed PNG) puts the picture's colours onto FILE's palette, the\n"
    "  nearest entry for a colour it lacks (--exact refuses instead): the title's later showings\n"
    "  use v2intro5.ani's palette, which ani build --palette-out writes. Entries 248..255 always\n"
    "  show the title's grey ramps: --palette puts no colour there unless --use-reserved, and\n"
    "  pixels there are reported.\n"
    "decode: runs pic_decode on FILE; OUT receives the 64000 pixels, PAL the 768 palette bytes\n"
    "  it uploads and OUT.png the picture in its colours (at least one of the three).\n"
    "unpack: runs pic_unpack on the bytes of STREAM (a code-set header, items, an end item) and\n"
    "  writes what it outputs to OUT.\n";

// Runs in a fixed order: read the PNG, optionally remap it to another palette, count the reserved
// pixels, encode, check the size, write. The output file is touched last, so input that is refused
// on the way leaves an existing OUT.pic as it was.
int encode(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"codes", "palette"}, {"exact", "use-reserved"});
  const bool exact = a.has("exact"), use_reserved = a.has("use-reserved");
  if (a.positional.size() != 2) throw UsageError("pic encode takes IN.png and OUT.pic");
  media::PalettedImage in;
  std::string error;
  if (!media::read_indexed_png(a.positional[0], &in, &error, {320, 200})) throw ToolError(error);
  // The sharing helper works on lists of images, so one picture and its path go in as one-element
  // lists and images[0] comes back. Pixels and palette must be replaced together, because the new
  // indices mean nothing in the old palette. With --use-reserved the mask is all false and no
  // entry is held back.
  if (auto pal = a.get("palette")) {
    // The picture in another file's palette (the last intro animation's, say).
    const media::SharedPalette shared =
        share_images_palette({in}, {a.positional[0]}, pal, exact, std::nullopt,
                             use_reserved ? std::array<bool, 256>{} : entries(248, 255));
    in.image = shared.images[0];
    in.palette = shared.palette;
  }
  // Counted after the remapping, so the figure describes the indices that get encoded. A byte
  // cannot exceed 255, so v >= 248 is the whole reserved range. This is a notice and does not stop
  // the encoding.
  size_t grey = 0;
  for (uint8_t v : in.image.pixels) grey += v >= 248;
  if (grey)
    std::printf(
        "%s: %zu pixels in entries 248..255, which the title always shows as its grey ramps, not as "
        "the picture's colours\n",
        a.positional[0].c_str(), grey);
  media::PicOptions options;
  // The bounds 4 and 20 alone would let a value such as 10 through, hence the test against the
  // three sizes. Without --codes, code_count keeps the default of PicOptions.
  if (auto c = a.get("codes")) {
    options.code_count = static_cast<size_t>(parse_numbers(*c, ',', 1, 4, 20, "--codes")[0]);
    if (options.code_count != 4 && options.code_count != 8 && options.code_count != 20)
      throw UsageError("--codes is 4, 8 or 20, not " + *c);
  }
  std::vector<uint8_t> out;
  // The encoder's exception does not know the file, so it is rethrown as a ToolError with the
  // input's name in front.
  try {
    out = media::encode_pic(in.image, in.palette, options);
  } catch (const media::PicError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  // Checked before writing, so a picture one byte over, at 65536, leaves no file behind. decode
  // refuses files by the same limit.
  if (out.size() > 0xFFFF)
    throw ToolError(a.positional[0] + ": the picture takes " + std::to_string(out.size()) +
                    " bytes, more than the 65535 the program loads");
  write_bytes(a.positional[1], out);
  std::printf("%s: %zu bytes\n", a.positional[1].c_str(), out.size());
  return 0;
}

// Runs the program's own pic_decode in a sandbox and collects two results: the pixels from the
// screen buffer and the palette from the bytes written to the DAC port. The three outputs are
// independent and are written from these.
int decode(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"raw", "palette", "png"});
  if (a.positional.size() != 1) throw UsageError("pic decode takes one FILE");
  if (!a.get("raw") && !a.get("palette") && !a.get("png"))
    throw UsageError("pic decode needs at least one of --raw, --palette and --png");
  const std::string& file = a.positional[0];
  const std::vector<uint8_t> bytes = read_bytes(file);
  if (bytes.size() > 0xFFFF) throw ToolError(file + ": a picture file is at most 65535 bytes");
  ProgramSandbox box;
  // The palette as written to the DAC's data port, before the DAC drops any top bits.
  std::vector<uint8_t> uploaded;
  // Both ports must be mapped before pic_decode runs, since the upload happens inside it. Writes
  // to 3C8h, the DAC's index port, are swallowed, so the bytes sent to 3C9h are kept in the order
  // of writing, whatever index was set.
  box.machine().map_port(0x3C8, nullptr, [](uint8_t) {});
  box.machine().map_port(0x3C9, nullptr, [&uploaded](uint8_t v) { uploaded.push_back(v); });
  const pc::FarPtr pic = box.blocks().put_at_segment_end(bytes);
  const uint16_t dest = box.blocks().screen_buffer();
  // Any nonzero result is a failure; the first byte merely selects the message. The empty test
  // comes first so that bytes[0] is not read from an empty file.
  if (zolk::pic_decode(box.program(), pic, {dest, 0}) != 0) {
    if (bytes.empty() || bytes[0] != 0xFF)
      throw ToolError(file + ": not a picture (the first byte is not FFh)");
    throw ToolError(file + ": damaged picture data (see zolktool pic --help)");
  }
  const std::vector<uint8_t> pixels = box.blocks().read({dest, 0}, 64000);
  if (auto raw = a.get("raw")) write_bytes(*raw, pixels);
  // The bytes go out as uploaded, top bits included, unlike the PNG's palette, which is masked
  // below.
  if (auto pal = a.get("palette")) write_bytes(*pal, uploaded);
  if (auto png = a.get("png")) {
    media::IndexedImage img(320, 200);
    img.pixels = pixels;
    // Starts zeroed and takes at most 768 bytes, so a shorter upload leaves the remaining entries
    // black and a longer one is cut off.
    media::DacPalette pal{};
    std::copy(uploaded.begin(), uploaded.begin() + static_cast<long>(std::min<size_t>(768, uploaded.size())),
              pal.begin());
    // The DAC holds 6 bits per component, so the mask gives the colour shown: FFh becomes 3Fh.
    for (auto& v : pal) v &= 0x3F;
    std::string error;
    if (!media::write_indexed_png(*png, img, pal, &error)) throw ToolError(error);
  }
  return 0;
}

// Decompresses the stream twice: once through the emulated memory for the output, and once on
// plain buffers to learn whether an end item was met.
int unpack(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"raw"});
  if (a.positional.size() != 1 || !a.get("raw")) throw UsageError("pic unpack takes STREAM and --raw OUT");
  const std::string& file = a.positional[0];
  const std::vector<uint8_t> bytes = read_bytes(file);
  // pic_unpack works on memory alone, so this needs no machine or program as decode does.
  DecodeMemory box;
  const pc::FarPtr src = box.put_at_segment_end(bytes);
  const uint16_t dest = box.screen_buffer();
  const uint16_t n = zolk::pic_unpack(box.memory(), src, {dest, 0});
  // Written before the end check, so a damaged stream still yields the bytes decoded up to the
  // stop, together with exit code 1.
  write_bytes(*a.get("raw"), box.read({dest, 0}, n));
  // Whether the stream ended as the format says, or the decompressor stopped early.
  std::vector<uint8_t> scratch(64000);
  // The first call returns just a byte count, which cannot tell a proper end from an early stop.
  // The pixels of this second run are discarded and only r.ended is used.
  const auto r = zolk::pic::unpack(bytes.data(), static_cast<uint32_t>(bytes.size()), scratch.data(), 64000);
  if (!r.ended) {
    std::fprintf(stderr,
                 "zolktool pic: %s: stopped after %u output bytes without an end item (the stream ends, "
                 "or an item reads outside the output or passes 64000 bytes)\n",
                 file.c_str(), n);
    return 1;
  }
  return 0;
}

}  // namespace

int cmd_pic(const Args& args) {
  return run_subcommand("pic", kUsage, args, {{"encode", encode}, {"decode", decode}, {"unpack", unpack}});
}

}  // namespace tools
