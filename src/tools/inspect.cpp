/*
 * Draws the images of a media set with the program's own decoders and hands them out as JSON, as a
 * single screen or as a GIF. Everything goes through drawn_images, which picks the way of drawing
 * by the file's kind and returns full 320 x 200 screens with their palettes. A missing file gives
 * an empty list instead of an error. Nothing is kept between calls, so each one draws again from
 * the set. The index of a Drawn links the three: the one in the JSON is what inspect_screen
 * expects and what the pacing is looked up by.
 */
#include "tools/inspect.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "gfx/picture.h"
#include "gfx/pksc.h"
#include "host/gif_writer.h"
#include "host/indexed_frame.h"
#include "host/retrace_rate.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "pc/vga.h"
#include "tools/anim_preview.h"
#include "tools/decode_memory.h"
#include "tools/program_sandbox.h"

namespace tools {

namespace {

using Bytes = std::vector<uint8_t>;

// Eight RGB entries in the DAC's range of 0 to 63, which sheet_images lays over the end of the
// title's palette for the pointers.
constexpr uint8_t kGreyRamps[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                                    0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Builds a frame as the display would hold it, so that the hash comes from pc::frame_hash. A
// palette byte of 255 counts as 63 here, and palettes differing only in the upper two bits hash
// alike.
uint64_t screen_hash(const Bytes& pixels, const media::DacPalette& palette) {
  pc::Frame f;
  std::copy(pixels.begin(), pixels.begin() + std::min<size_t>(pixels.size(), f.pixels.size()),
            f.pixels.begin());
  for (size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = palette[i] & 63;  // the DAC keeps 6 bits
  return pc::frame_hash(f);
}

// One image as it stands on the screen. index counts from 1 for an animation's frames, is the
// place in the table for a sheet's images, and 0 for the picture.
struct Drawn {
  int index = 0;
  // Both are -1 when the image has no readable PKSC header; it is drawn and listed all the same.
  int width = 0, height = 0;
  int offset = -1;  // a sheet's image: where its table says it starts
  Bytes pixels;     // the 64000 bytes of the screen it is drawn into
  media::DacPalette palette{};
  uint64_t hash() const { return screen_hash(pixels, palette); }
};

// Always 16 hex digits. As text the value survives JSON readers that keep numbers as doubles,
// which are exact only up to 2^53.
std::string hash_text(uint64_t h) {
  char t[24];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(h));
  return t;
}

// The pointer leads into the set and holds only as long as the set is unchanged. Null means
// missing; a file that is present but empty gives a pointer to an empty vector.
const Bytes* bytes_of(const MediaSet& set, const std::string& path) {
  for (const ReadFile& f : set.files)
    if (f.path == path && f.origin != ReadFile::Origin::kMissing) return &f.bytes;
  return nullptr;
}

// An absent animation and a damaged one look the same to the callers: neither has frames or a
// palette.
std::optional<media::AniContents> ani_of(const MediaSet& set, const std::string& path) {
  const Bytes* b = bytes_of(set, path);
  if (!b) return std::nullopt;
  try {
    return media::read_ani(*b);
  } catch (const media::ContainerError&) {
    return std::nullopt;
  }
}

// An animation's frames as the players draw them, each over the ones before from a black
// screen; v2intro6's, which the credits draw alone over the background, each alone.
std::vector<Drawn> animation_frames(const MediaSet& set, const std::string& path) {
  std::vector<Drawn> out;
  const auto ani = ani_of(set, path);
  if (!ani) return out;
  const bool alone = path == "introgra/v2intro6.ani";
  DecodeMemory box;
  // The segment number stays the same when the screen is cleared later, so it is fetched once.
  const uint16_t screen = box.screen_buffer();
  for (size_t k = 0; k < ani->frames.size(); ++k) {
    const Bytes& frame = ani->frames[k];
    // Would not fit the image segment, where put_at_segment_end throws. The frames after it keep
    // their numbers: without frame 2 the list has 1 and 3.
    if (frame.size() > 0x10000) continue;
    const auto size = media::pksc_dimensions(frame);
    // Only frames shown alone get a fresh screen. The others must find their predecessors' pixels,
    // as a frame may hold just what changed.
    if (alone) box.screen_buffer();
    zolk::decode_frame(box.memory(), box.put_at_segment_end(frame), 0, 32, 1, 1, screen);
    out.push_back({static_cast<int>(k + 1), size ? size->first : -1, size ? size->second : -1, -1,
                   box.read({screen, 0}, 64000), ani->palette});
  }
  return out;
}

// The images of a sheet the program draws, each alone at full size where it is drawn: a
// pointer at (0, 0) in the title's palette, a zoomed image centred on (160, 88) in v2intro6's.
std::vector<Drawn> sheet_images(const MediaSet& set, const std::string& path, const std::vector<int>& images,
                                bool pointer) {
  std::vector<Drawn> out;
  const Bytes* b = bytes_of(set, path);
  if (!b) return out;
  media::DacPalette palette{};
  // Without that animation the palette stays black, and the images are still drawn and listed.
  if (auto shown_in = ani_of(set, pointer ? "introgra/v2intro5.ani" : "introgra/v2intro6.ani")) {
    palette = shown_in->palette;
    // Entries 248 to 255, the last 24 of the palette's 768 bytes.
    if (pointer) std::copy(std::begin(kGreyRamps), std::end(kGreyRamps), palette.begin() + 3 * 248);
  }
  DecodeMemory box;
  // Offsets in the table have 16 bits, so nothing beyond the first 64 KiB can be the start of an
  // image.
  const Bytes window(b->begin(), b->begin() + static_cast<long>(std::min<size_t>(b->size(), 0x10000)));
  for (int i : images) {
    const size_t entry = 2 * static_cast<size_t>(i);
    // Image 3 has its offset in bytes 6 and 7, so a file shorter than 8 bytes has no such image
    // and it is left out.
    if (entry + 2 > window.size()) continue;
    // Low byte first: 0x34 followed by 0x12 is offset 0x1234.
    const size_t at = window[entry] | window[entry + 1] << 8;
    // The table gives no lengths, so the image is taken up to the end of the window and the
    // decoder finds its end. An offset past the window gives an empty image.
    const Bytes image(window.begin() + static_cast<long>(std::min(at, window.size())), window.end());
    const auto size = media::pksc_dimensions(image);
    int x = 0, y = 0;
    if (!pointer && size) {
      // A 100 x 50 image goes to (110, 63). One wider than the screen gets a negative x, which the
      // cast below turns into its 16-bit form.
      x = (320 - static_cast<int16_t>(size->first)) >> 1;
      y = (176 - static_cast<int16_t>(size->second)) >> 1;
    }
    const uint16_t screen = box.screen_buffer();
    zolk::decode_frame(box.memory(), box.put_at_segment_end(image), static_cast<uint16_t>(x),
                       static_cast<uint16_t>(y), 1, 1, screen);
    out.push_back({i, size ? size->first : -1, size ? size->second : -1, static_cast<int>(at),
                   box.read({screen, 0}, 64000), palette});
  }
  return out;
}

// The title picture as pic_decode draws it, in the palette it uploads.
std::vector<Drawn> picture(const MediaSet& set, const std::string& path) {
  std::vector<Drawn> out;
  const Bytes* b = bytes_of(set, path);
  if (!b || b->size() > 0xFFFF) return out;
  // Declared before the sandbox, since the port handler keeps a reference to it.
  Bytes uploaded;
  ProgramSandbox sandbox;
  // The handlers stand in for the VGA's DAC: the index written to 0x3C8 is dropped and the colour
  // bytes to 0x3C9 are collected in order. They have to be mapped before pic_decode runs.
  sandbox.machine().map_port(0x3C8, nullptr, [](uint8_t) {});
  sandbox.machine().map_port(0x3C9, nullptr, [&uploaded](uint8_t v) { uploaded.push_back(v); });
  // The blocks lie in the sandbox's memory, because pic_decode works on the program there and not
  // on a bare memory.
  DecodeMemory& blocks = sandbox.blocks();
  const pc::FarPtr pic = blocks.put_at_segment_end(*b);
  const uint16_t dest = blocks.screen_buffer();
  // A picture that fails to decode, or uploads less than a full palette of 256 x 3 bytes, gives no
  // image at all.
  if (zolk::pic_decode(sandbox.program(), pic, {dest, 0}) != 0 || uploaded.size() < 768) return out;
  media::DacPalette palette{};
  std::copy(uploaded.begin(), uploaded.begin() + 768, palette.begin());
  out.push_back({0, 320, 200, -1, blocks.read({dest, 0}, 64000), palette});
  return out;
}

struct SheetUse {
  const char* path;
  std::vector<int> images;
  bool pointer;
};
// Images not named here are neither drawn nor listed, such as 2 and 4 of introtxt.gra. A sheet
// without a row gives an empty list.
const SheetUse kSheets[] = {{"introgra/introptr.gra", {0, 1, 2}, true},
                            {"introgra/introlbs.gra", {0, 1}, false},
                            {"introgra/introadg.gra", {0}, false},
                            {"introgra/introtxt.gra", {0, 1, 3, 5, 6}, false},
                            {"introgra/introcrd.gra", {0, 1}, false}};

std::string kind_of(const std::string& path);

// Every image of `path` the program draws, as drawn.
std::vector<Drawn> drawn_images(const MediaSet& set, const std::string& path) {
  if (!bytes_of(set, path)) return {};
  const std::string kind = kind_of(path);
  if (kind == "animation") return animation_frames(set, path);
  if (kind == "picture") return picture(set, path);
  for (const SheetUse& s : kSheets)
    if (path == s.path) return sheet_images(set, path, s.images, s.pointer);
  return {};
}

// Goes by the last four characters, in lower case only; whatever matches none of them counts as
// configuration.
std::string kind_of(const std::string& path) {
  const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : "";
  if (ext == ".cmf") return "song";
  if (ext == ".voc") return "speech";
  if (ext == ".ani") return "animation";
  if (ext == ".gra") return "sheet";
  if (ext == ".pic") return "picture";
  return "configuration";
}

const char* level_text(Finding::Level l) {
  return l == Finding::Level::kError ? "error" : l == Finding::Level::kWarning ? "warning" : "note";
}

// The findings about `file`, or with `others`, those about no listed file (the set, the pack).
std::string findings_json(const CheckResult& check, const std::string& file,
                          const std::vector<std::string>* others = nullptr) {
  std::string out = "[";
  for (const Finding& f : check.findings) {
    // With others given, file is ignored and the test is turned round: findings whose file is in
    // the list are skipped.
    const bool listed = others && std::find(others->begin(), others->end(), f.file) != others->end();
    if (others ? listed : f.file != file) continue;
    // A length above 1 means that something already follows the opening bracket, so a comma is
    // due.
    out += std::string(out.size() > 1 ? "," : "") + "{\"level\":" + json_text(level_text(f.level)) +
        ",\"text\":" + json_text(f.text) + "}";
  }
  return out + "]";
}

}  // namespace

std::string inspect_json(const MediaSet& set, const CheckResult& check) {
  std::string out = "{\"files\":[";
  // Holds every path that gets an entry of its own, so the findings left for the end are those
  // that no entry has shown.
  std::vector<std::string> listed = {set.config_name};
  for (const ReadFile& f : set.files) listed.push_back(f.path);
  auto entry = [&](const std::string& path, const char* origin, size_t size,
                   const std::vector<Drawn>& drawn) {
    std::string summary;
    for (const FileSummary& s : check.files)
      if (s.path == path) summary = s.what;
    // The text ends in the array's opening bracket only before the first entry.
    if (out.back() != '[') out += ",";
    out += "{\"path\":" + json_text(path) + ",\"origin\":" + json_text(origin) +
        ",\"size\":" + std::to_string(size) + ",\"kind\":" + json_text(kind_of(path)) +
        ",\"summary\":" + json_text(summary) + ",\"images\":[";
    // An offset is written for sheet images alone; the others carry -1 and leave the field out.
    for (size_t i = 0; i < drawn.size(); ++i)
      out += std::string(i ? "," : "") + "{\"index\":" + std::to_string(drawn[i].index) +
          ",\"width\":" + std::to_string(drawn[i].width) + ",\"height\":" + std::to_string(drawn[i].height) +
          (drawn[i].offset >= 0 ? ",\"offset\":" + std::to_string(drawn[i].offset) : std::string()) +
          ",\"hash\":" + json_text(hash_text(drawn[i].hash())) + "}";
    out += "],\"findings\":" + findings_json(check, path) + "}";
  };
  // The configuration is kept apart from set.files, so it gets its entry here, first and without
  // images.
  entry(set.config_name, set.config ? "loose" : "missing", set.config ? set.config->size() : 0, {});
  for (const ReadFile& f : set.files) {
    const char* origin = f.origin == ReadFile::Origin::kPack ? "pack"
        : f.origin == ReadFile::Origin::kLoose               ? "loose"
                                                             : "missing";
    entry(f.path, origin, f.bytes.size(), drawn_images(set, f.path));
  }
  return out + "],\"findings\":" + findings_json(check, "", &listed) + "}\n";
}

// Draws all images of the file to find the one asked for. When none has that index it returns
// false and leaves pixels and palette as they were.
bool inspect_screen(const MediaSet& set, const std::string& path, int index, std::vector<uint8_t>& pixels,
                    media::DacPalette& palette) {
  for (Drawn& d : drawn_images(set, path))
    if (d.index == index) {
      pixels = std::move(d.pixels);
      palette = d.palette;
      // The same six bits that the hash uses, so pixels and palette given out here belong to the
      // hash in the JSON.
      for (auto& v : palette) v &= 63;
      return true;
    }
  return false;
}

// One number of retraces for each frame that animation_frames returns, in the same order, which
// inspect_gif relies on. Other kinds of file get an empty list.
FramePacing inspect_pacing(const MediaSet& set, const std::string& path) {
  FramePacing out;
  if (kind_of(path) != "animation") return out;
  // introgra/v2intro5.ani becomes v2intro5. Without a slash rfind gives npos, and adding 1 wraps
  // it to 0, which keeps the whole name.
  std::string stem = path.substr(path.rfind('/') + 1);
  stem = stem.substr(0, stem.rfind('.'));
  out.played_as = default_played_as(stem);
  const PlayedAs as = played_as(out.played_as);
  // Asks by the frame's own number and not by its position, so a skipped frame does not shift the
  // times of those after it.
  for (const Drawn& d : animation_frames(set, path)) out.retraces.push_back(frame_retraces(as, d.index));
  return out;
}

std::vector<uint8_t> inspect_gif(const MediaSet& set, const std::string& path) {
  std::vector<uint8_t> out;
  const std::vector<Drawn> frames = drawn_images(set, path);
  if (frames.empty()) return out;
  const FramePacing pacing = inspect_pacing(set, path);
  // The writer hands its output over in pieces, which are appended to out.
  host::GifWriter gif(
      [&out](const uint8_t* data, size_t count) { out.insert(out.end(), data, data + count); }, 320, 200,
      true);
  host::FrameIndexer indexer;
  host::IndexedFrame picture;
  constexpr double kRetracesPerSecond = static_cast<double>(host::kRetraceRateNum) / host::kRetraceRateDen;
  // Time is summed in whole retraces and turned into seconds only when passed on, so rounding does
  // not add up over a long animation.
  uint64_t at = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    pc::Frame f;
    // Mode 13h, the VGA's 320 x 200 graphics with 256 colours.
    f.mode = 0x13;
    f.text = false;
    std::copy(frames[k].pixels.begin(), frames[k].pixels.end(), f.pixels.begin());
    for (size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = frames[k].palette[i] & 63;
    indexer.index(f, picture);
    gif.push(picture, static_cast<double>(at) / kRetracesPerSecond);
    // Frames of 3, 5 and 4 retraces start at 0, 3 and 8. Images without pacing, from sheets and
    // the picture, get one retrace each.
    at += k < pacing.retraces.size() ? static_cast<uint64_t>(pacing.retraces[k]) : 1;
  }
  // A frame is pushed with its start alone, so the last one gets its length from this end time, 12
  // in that example.
  gif.finish(static_cast<double>(at) / kRetracesPerSecond);
  return out;
}

}  // namespace tools
