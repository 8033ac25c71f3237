// zolktool ani: build an animation (.ani) from indexed PNG frames, or unpack one.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data/loader.h"
#include "gfx/pksc.h"
#include "host/gif_writer.h"
#include "host/indexed_frame.h"
#include "host/retrace_rate.h"
#include "media/indexed_png.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "platform/utf8.h"
#include "tools/anim_preview.h"
#include "tools/apng_writer.h"
#include "tools/decode_memory.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool ani build OUT.ani FRAME.png... [--palette FILE] [--palette-out FILE.pal] [--exact]\n"
    "                          [--use-reserved] [--transparent N]\n"
    "       zolktool ani unpack IN.ani OUTDIR [--alone]\n"
    "       zolktool ani preview IN.ani OUT.gif|OUT.png [--cycle] [--as NAME]\n"
    "build: the frames (indexed PNGs of one size, at most 320 x 168; they are shown at row 32)\n"
    "  in display order; the first is encoded whole, every later one only where it differs from\n"
    "  its predecessor. Frames may have palettes of their own (as image editors and ImageMagick\n"
    "  write them): every frame is put onto one palette -- indices kept where the frames agree,\n"
    "  else the union of their colours laid out anew, and past 256 colours a median-cut\n"
    "  reduction (said so). With --palette FILE (768 palette bytes or an indexed PNG) the colours\n"
    "  are put onto FILE's palette, the nearest entry for a colour it lacks. --exact refuses,\n"
    "  naming the frame, instead of using any colour but a frame's own. --palette-out writes the\n"
    "  animation's palette (768 bytes), for pic encode --palette. Frames may be RGB PNGs too.\n"
    "  Entries 246..254 are reserved: the program turns them in three groups of three every 10\n"
    "  retraces in v2intro1.ani and during the speech, so no colour is moved into them (a frame's\n"
    "  own colours there stay, and are reported) and --palette-out keeps what the first frame\n"
    "  (or FILE) holds there; --use-reserved lets the layout use them like any other entry.\n"
    "  --transparent N encodes every frame whole with pixels of index N undrawn, as v2intro6.ani\n"
    "  needs: the credits draw each of its frames alone over the background (the default for an\n"
    "  OUT named v2intro6.ani is N = 0).\n"
    "unpack: writes OUTDIR/palette.pal (768 bytes) and OUTDIR/frame_001.png ..., each the screen\n"
    "  after the program drew that frame over the ones before it (from a black screen); with\n"
    "  --alone (the default for v2intro6.ani) each frame drawn alone on colour 0.\n"
    "preview: the animation as the program plays it -- its own players and fades, retrace by\n"
    "  retrace -- as an animated GIF (.gif) or PNG (.png, APNG) of the rows its frames cover.\n"
    "  --as NAME plays it as the intro plays v2intro1 (first frame faded in while its colours\n"
    "  cycle, the tail, 6 retraces a frame, still cycling, fade-out; the speech, which adds its\n"
    "  length of cycling, left out), v2intro2 (7 a frame), v2intro3 (4, and 8 for frames 32..39)\n"
    "  or v2intro5 (faded in, 10 a frame); the default is the file's own name when it is one of\n"
    "  those, else v2intro2. --cycle is --as v2intro1, the one that cycles entries 246..254.\n";

// Reads the frames whole into memory first, because the shared palette can be laid out only once
// the colours of all of them are known; then encodes them one by one and packs them with the
// palette. The output is written after the last frame has been encoded, so a bad frame ends the
// command before OUT.ani is touched.
int build(const Args& args) {
  const ParsedArgs a =
      parse_args(args, 1, {"palette", "palette-out", "transparent"}, {"exact", "use-reserved"});
  const bool exact = a.has("exact"), use_reserved = a.has("use-reserved");
  if (a.positional.size() < 2) throw UsageError("ani build takes OUT.ani and at least one FRAME.png");
  // An optional rather than a plain number, since index 0 is a valid transparent index and must
  // differ from no transparency at all.
  std::optional<uint8_t> transparent;
  if (auto t = a.get("transparent"))
    transparent = static_cast<uint8_t>(parse_numbers(*t, ',', 1, 0, 255, "--transparent")[0]);
  else if (std::filesystem::path(a.positional[0]).filename() == "v2intro6.ani") transparent = 0;
  if (transparent)
    std::printf(
        "%s: every frame whole, pixels of index %d undrawn (the credits draw each frame alone over "
        "the background)\n",
        a.positional[0].c_str(), *transparent);
  std::vector<media::PalettedImage> frames;
  for (size_t i = 1; i < a.positional.size(); ++i) {
    media::PalettedImage in;
    std::string error;
    if (!media::read_indexed_png(a.positional[i], &in, &error, {320, 168})) throw ToolError(error);
    // Frames are drawn from row 32, and 32 + 168 = 200, the height of the screen; a taller one
    // would run past its last row.
    if (in.image.width > 320 || in.image.height > 168)
      throw ToolError(a.positional[i] + ": a frame is at most 320 x 168, not " +
                      std::to_string(in.image.width) + " x " + std::to_string(in.image.height));
    // A later frame is encoded as its difference from the one before, which needs the same layout
    // pixel for pixel. The first frame sets the size, hence the test for an empty list.
    if (!frames.empty() &&
        (in.image.width != frames[0].image.width || in.image.height != frames[0].image.height))
      throw ToolError(a.positional[i] + ": frames must all have the first frame's size");
    frames.push_back(std::move(in));
  }
  // The names run parallel to frames, starting at positional[1] because positional[0] is the
  // output. With --use-reserved the array is all false, so no entry is held back; otherwise
  // entries 246 to 254 are marked.
  const media::SharedPalette shared = share_images_palette(
      frames, std::vector<std::string>(a.positional.begin() + 1, a.positional.end()), a.get("palette"), exact,
      transparent, use_reserved ? std::array<bool, 256>{} : entries(246, 254));
  for (const auto& [name, pixels] : shared.in_reserved)
    std::printf(
        "%s: %zu pixels in entries 246..254, which cycle (three groups of three, every 10 retraces) when "
        "this is "
        "v2intro1.ani\n",
        name.c_str(), pixels);
  const media::DacPalette& pal = shared.palette;
  std::vector<media::Bytes> encoded;
  for (size_t k = 0; k < frames.size(); ++k) {
    media::PkscOptions options;
    options.transparent = shared.transparent;
    // Frame k is compared with image k - 1, so with three frames the first is whole, the second is
    // encoded against images[0] and the third against images[1]. With a transparent index no
    // predecessor is set, because a frame drawn alone cannot rely on pixels left by another. The
    // pointer stays valid because shared outlives the loop.
    if (k && !shared.transparent) options.previous = &shared.images[k - 1];
    try {
      encoded.push_back(media::encode_pksc(shared.images[k], options));
    } catch (const media::PkscError& e) {
      throw ToolError(a.positional[k + 1] + ": " + e.what());
    }
  }
  media::Bytes ani;
  try {
    ani = media::build_ani(pal, encoded);
  } catch (const media::ContainerError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  write_bytes(a.positional[0], ani);
  if (auto out = a.get("palette-out")) write_bytes(*out, pal);
  std::printf("%s: %zu frames, %zu bytes\n", a.positional[0].c_str(), frames.size(), ani.size());
  return 0;
}

// Replays the frames in file order on one emulated screen and saves that screen's frame area after
// each, so a frame holding only changes still comes out as a full picture. The palette and each
// PNG are written as soon as they are ready; a frame that fails leaves the earlier files in place.
int unpack(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {}, {"alone"});
  if (a.positional.size() != 2) throw UsageError("ani unpack takes IN.ani and OUTDIR");
  const bool alone = a.has("alone") || std::filesystem::path(a.positional[0]).filename() == "v2intro6.ani";
  media::AniContents ani;
  try {
    ani = media::read_ani(read_bytes(a.positional[0]));
  } catch (const media::ContainerError& e) {
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  const std::filesystem::path dir = platform::path_from_utf8(a.positional[1]);
  make_output_dir(platform::utf8_of(dir));
  write_bytes(platform::utf8_of(dir / "palette.pal"), media::Bytes(ani.palette.begin(), ani.palette.end()));
  // Each frame is drawn over the screen the previous one left, as the players do.
  DecodeMemory box;
  const uint16_t screen = box.screen_buffer();
  for (size_t k = 0; k < ani.frames.size(); ++k) {
    const std::string what = a.positional[0] + ": frame " + std::to_string(k + 1);
    const auto size = media::pksc_dimensions(ani.frames[k]);
    if (!size) throw ToolError(what + " has no PKSC header");
    if (size->first > 320 || size->second > 168) throw ToolError(what + " is larger than 320 x 168");
    const pc::FarPtr img = box.put_at_segment_end(ani.frames[k]);
    // 64000 is 320 x 200, the whole screen. Clearing it wipes the earlier frames; without it a
    // frame's undrawn pixels show what came before.
    if (alone) box.memory().fill(pc::FarPtr{screen, 0}.linear(), 0, 64000);
    zolk::decode_frame(box.memory(), img, 0, 32, 1, 1, screen);
    media::IndexedImage out(size->first, size->second);
    // Takes the frame's own rectangle out of the 320-byte screen rows. Row r = 0 starts at 32 x
    // 320 = 10240; the largest frame ends with row 199, at 63680 + 320 = 64000. The PNG buffer is
    // packed at out.width bytes a row, so the two strides differ for a narrower frame.
    for (uint32_t r = 0; r < out.height; ++r)
      box.memory().copy_out(pc::FarPtr{screen, 0}.linear() + (32 + r) * 320,
                            out.pixels.data() + size_t{r} * out.width, out.width);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03zu.png", k + 1);
    std::string error;
    if (!media::write_indexed_png(platform::utf8_of(dir / name), out, ani.palette, &error))
      throw ToolError(error);
    std::printf("frame %zu: %u x %u, %zu bytes\n", k + 1, out.width, out.height, ani.frames[k].size());
  }
  return 0;
}

// The numerator is made a double first, since an integer division would drop the fraction.
constexpr double kRetracesPerSecond = static_cast<double>(host::kRetraceRateNum) / host::kRetraceRateDen;

// Plays the file once, gathering the successive pictures with the retraces each stays, and then
// writes them as APNG or GIF. Options are settled before the input is read, so a wrong name or
// extension is reported first.
int preview(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"as"}, {"cycle"});
  const bool cycle = a.has("cycle");
  if (a.positional.size() != 2) throw UsageError("ani preview takes IN.ani and OUT.gif or OUT.png");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  const std::string ext = std::filesystem::path(out).extension().string();
  if (ext != ".gif" && ext != ".png")
    throw UsageError("ani preview writes OUT.gif or OUT.png, not '" + out + "'");
  const std::string stem = std::filesystem::path(in).stem().string();
  // --as comes first, then --cycle, then the file's own stem. For example logo.ani with neither
  // option is played as v2intro2, and v2intro3.ani as itself.
  std::string name = a.get("as").value_or(cycle ? "v2intro1" : "");
  if (name.empty()) name = default_played_as(stem);
  if (cycle && name != "v2intro1") throw UsageError("--cycle is --as v2intro1; give one of them");
  const PlayedAs as = played_as(name);
  const media::Bytes bytes = read_bytes(in);
  // The rows the frames cover, from row 32.
  int rows = 1;
  try {
    for (const auto& f : media::read_ani(bytes).frames)
      if (const auto size = media::pksc_dimensions(f)) rows = std::max<int>(rows, size->second);
  } catch (const media::ContainerError& e) {
    throw ToolError(in + ": " + e.what());
  }
  // From row 32 at most 168 rows are left, which keeps the pixel index below at 63999 or less.
  rows = std::min(rows, 168);
  // One picture per change, with the retraces it stays.
  std::vector<ApngPicture> pictures;
  host::FrameIndexer indexer;
  host::IndexedFrame indexed;
  std::vector<uint32_t> area(static_cast<size_t>(320) * rows);
  uint64_t retraces = 0;
  play_as_program(bytes, as, [&](const pc::Frame& frame) {
    ++retraces;
    indexer.index(frame, indexed);
    // Stored as colours, not as indices: a fade or a cycling step changes the palette alone, and
    // comparing indices would miss it.
    for (size_t i = 0; i < area.size(); ++i) area[i] = indexed.rgb[indexed.index[32 * 320 + i]];
    // Equal neighbours are merged by lengthening the last picture, so a still held for 7 retraces
    // becomes one picture with retraces = 7. The sum over all pictures stays equal to the retrace
    // count.
    if (!pictures.empty() && pictures.back().rgb == area) ++pictures.back().retraces;
    else pictures.push_back({area, 1});
  });
  if (ext == ".png") {
    write_bytes(out, encode_apng(320, rows, pictures));
  } else {
    media::OutputFile file(out);
    host::GifWriter gif([&file](const uint8_t* data, size_t count) { file.write(data, count); }, 320, rows,
                        true);
    host::IndexedFrame picture;
    picture.width = 320;
    picture.height = rows;
    picture.index.resize(area.size());
    uint64_t at = 0;
    for (const ApngPicture& pic : pictures) {
      // At most 256 colours: the screen's own palette, so each picture has an exact table.
      picture.colours = 0;
      // Builds the colour table in order of first appearance: pixels A, B, A give the table A, B
      // and the indices 0, 1, 0. end is taken anew for each pixel because the table grows.
      for (size_t i = 0; i < pic.rgb.size(); ++i) {
        const auto end = picture.rgb.begin() + picture.colours;
        auto it = std::find(picture.rgb.begin(), end, pic.rgb[i]);
        // it still points at the slot just past the old entries, which is where the new colour
        // goes, so the index computed next is right for old and new colours alike.
        if (it == end) picture.rgb[static_cast<size_t>(picture.colours++)] = pic.rgb[i];
        picture.index[i] = static_cast<uint8_t>(it - picture.rgb.begin());
      }
      gif.push(picture, static_cast<double>(at) / kRetracesPerSecond);
      at += pic.retraces;
    }
    // The total time closes the last picture, which has no successor whose start would end it.
    // commit has to follow, when the writer has nothing left to write.
    gif.finish(static_cast<double>(at) / kRetracesPerSecond);
    file.commit();
  }
  std::printf("%s: played as %s, %llu retraces (%.1f s), %zu pictures of 320 x %d (rows 32..%d)\n",
              out.c_str(), name.c_str(), static_cast<unsigned long long>(retraces),
              static_cast<double>(retraces) / kRetracesPerSecond, pictures.size(), rows, 31 + rows);
  return 0;
}

}  // namespace

int cmd_ani(const Args& args) {
  return run_subcommand("ani", kUsage, args, {{"build", build}, {"unpack", unpack}, {"preview", preview}});
}

}  // namespace tools
