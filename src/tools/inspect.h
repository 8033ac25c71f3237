// A media set listed for outside tools and the page: every file the program reads with its
// origin, size and kind, what check says of it, and for each image the program draws the hash
// of the screen it is drawn into (pc::frame_hash, as zolktool run --hashes writes it): the
// 320 x 200 picture at the image's place on a black screen, with the palette it is shown in.
#pragma once

#include <string>
#include <vector>

#include "media/indexed_image.h"

#include "tools/check_rules.h"
#include "tools/media_set.h"

namespace tools {

// One JSON object: {"files": [{"path", "origin", "size", "kind", "summary", "images": [{"index",
// "width", "height", "offset" (a sheet's images: the byte its table points to), "hash"}],
// "findings": [{"level", "text"}]}], "findings": [...]}; the last list holds the findings about
// the set as a whole.
std::string inspect_json(const MediaSet& set, const CheckResult& check);

// The screen image `index` of `path` is drawn into, as hashed above: 64000 pixels and the
// palette (6-bit); false when the file has no such image.
bool inspect_screen(const MediaSet& set, const std::string& path, int index, std::vector<uint8_t>& pixels,
                    media::DacPalette& palette);

// How the animation `path` plays frame by frame: the name it is played as (default_played_as
// in tools/anim_preview.h) and the retraces each of its listed frames stays on the screen.
struct FramePacing {
  std::string played_as;
  std::vector<int> retraces;
};
FramePacing inspect_pacing(const MediaSet& set, const std::string& path);

// The animation `path` as an animated GIF (host/gif_writer.h, as ani preview writes it): each
// listed frame's screen as inspect_screen gives it, shown for its retraces; identical frames in
// a row make one image. Empty when it has no frames.
std::vector<uint8_t> inspect_gif(const MediaSet& set, const std::string& path);

}  // namespace tools
