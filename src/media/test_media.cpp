/*
 * Computes a set of media files from formulas and writes them to a directory, loose or in one
 * pack. build_test_media draws indexed images, runs them through the encoders and collects the
 * results as paths with bytes; write_test_media puts such a list on disk. Nothing is random, so
 * the same recipe gives the same drawings. The number given to an animation shifts both its
 * palette and its pixels, so the animations differ from one another.
 */
#include "media/test_media.h"

#include <fstream>
#include <stdexcept>

#include "media/cmf_writer.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "media/voc_writer.h"

namespace media {

namespace {

constexpr uint16_t kBandWidth = 320;
constexpr uint16_t kBandHeight = 112;

// Wraps at 64 instead of clamping, so a ramp starts again from dark: 140 becomes 12.
uint8_t channel(int v) { return static_cast<uint8_t>(v & 0x3F); }

// A palette of its own for every number: smooth ramps that differ from file to file, with the
// cycling entries 246..254 in three bright groups.
DacPalette make_palette(int seed) {
  DacPalette pal{};
  for (int i = 0; i < 256; ++i) {
    pal[i * 3 + 0] = channel(i / 4 + seed * 7);
    pal[i * 3 + 1] = channel(i / 2 + seed * 13);
    pal[i * 3 + 2] = channel(63 - i / 4 + seed * 5);
  }
  // The nine entries form three runs of three, led by red, green and blue. Entry 250 is group 1,
  // step 1: green 63, blue 20 + seed, red 0.
  for (int i = 246; i <= 254; ++i) {
    const int group = (i - 246) / 3, step = (i - 246) % 3;
    pal[i * 3 + group] = 63;
    pal[i * 3 + (group + 1) % 3] = channel(step * 20 + seed);
    pal[i * 3 + (group + 2) % 3] = 0;
  }
  pal[0] = pal[1] = pal[2] = 0;
  return pal;
}

// Clips pixel by pixel, so a rectangle may hang over the edge; a width or height of zero or less
// draws nothing.
void fill_rect(IndexedImage& img, int x0, int y0, int w, int h, uint8_t colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (x >= 0 && y >= 0 && x < img.width && y < img.height)
        img.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = colour;
}

// Frames of an animation of the given size: a striped first frame with a strip of the
// cycling colours, then bars drawn over it that grow from frame to frame (a frame need only
// cover the pixels that change).
std::vector<Bytes> animation_frames(int seed, uint16_t count, uint16_t width, uint16_t height) {
  std::vector<Bytes> frames;
  IndexedImage first(width, height);
  // Stripes use entries 16 to 215 and the bars below 220 to 239, so the cycling colours show only
  // in the strip.
  for (uint16_t y = 0; y < height; ++y)
    fill_rect(first, 0, y, width, 1, static_cast<uint8_t>(16 + (y / 8 + seed) % 200));
  for (int i = 0; i < 9; ++i) fill_rect(first, 4 + i * 8, 4, 8, 8, static_cast<uint8_t>(246 + i));
  frames.push_back(encode_pksc(first));
  const auto bar_height = static_cast<uint16_t>(std::min<int>(8, height));
  // Counts from 2 because the first frame is made above; a count of 0 or 1 still yields that one.
  // Bars widen by 4 pixels a frame, 8 in frame 2, until they reach the full width.
  for (uint16_t k = 2; k <= count; ++k) {
    const auto bar_width = static_cast<uint16_t>(std::min<int>(width, 4 * k));
    IndexedImage bar(bar_width, bar_height, static_cast<uint8_t>(220 + (k + seed) % 20));
    frames.push_back(encode_pksc(bar));
  }
  return frames;
}

Bytes animation(int number, uint16_t frames, uint16_t width = kBandWidth, uint16_t height = kBandHeight) {
  return build_ani(make_palette(number), animation_frames(number, frames, width, height));
}

// A sprite: a framed block on a transparent background, colours from `colour` on.
Bytes sprite(uint16_t width, uint16_t height, uint8_t colour, int shape) {
  IndexedImage img(width, height, 0);
  switch (shape) {
    case 0:  // arrow: a triangle in the top-left corner
      // On a 16 by 16 image the rows shrink from 16 pixels to 1; max keeps a pixel in each row
      // when the height exceeds the width.
      for (int y = 0; y < height; ++y) fill_rect(img, 0, y, std::max(1, width - y), 1, colour);
      break;
    case 1:  // cross
      fill_rect(img, width / 2 - 1, 0, 3, height, colour);
      fill_rect(img, 0, height / 2 - 1, width, 3, colour);
      break;
    default:  // framed block
      fill_rect(img, 0, 0, width, height, colour);
      fill_rect(img, 2, 2, width - 4, height - 4, static_cast<uint8_t>(colour + 1));
      break;
  }
  PkscOptions options;
  options.transparent = 0;
  return encode_pksc(img, options);
}

Bytes sheet(const std::vector<Bytes>& images) { return build_sprite_sheet(images); }

// A short tune: one instrument, a few notes on two channels.
Bytes song() {
  CmfSong tune;
  tune.instruments.push_back(FmInstrument{});
  const uint8_t keys[] = {60, 64, 67, 72, 67, 64};
  // A note every 24 ticks; the 20-tick notes on channel 0 leave a gap of 4, and channel 1 plays an
  // octave lower.
  for (uint32_t i = 0; i < 6; ++i) {
    tune.notes.push_back(CmfNote{i * 24, 20, 0, keys[i], 100});
    tune.notes.push_back(CmfNote{i * 24, 40, 1, static_cast<uint8_t>(keys[i] - 12), 90});
  }
  tune.title = "test tune";
  return write_cmf(tune);
}

// The speech: a square wave of 8-bit samples.
Bytes speech(uint32_t samples, uint32_t rate_hz) {
  std::vector<uint8_t> data(samples);
  // Ten samples low, ten high: a period of 20, so 400 Hz at a rate of 8000. The levels lie 40
  // either side of 128, the midpoint of unsigned 8-bit sound.
  for (uint32_t i = 0; i < samples; ++i) data[i] = static_cast<uint8_t>((i / 10) % 2 ? 168 : 88);
  return write_voc(data, rate_hz);
}

}  // namespace

DacPalette test_anim_palette(int number) { return make_palette(number); }

DacPalette test_picture_palette() {
  DacPalette pal = make_palette(11);
  pal[0] = pal[1] = pal[2] = 0;
  return pal;
}

IndexedImage test_picture() {
  IndexedImage img(320, 200);
  // Blocks of 20 by 25 pixels whose entries run from 16 to 52, well apart from the buttons' 250 to
  // 252, which are among the cycling entries.
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) img.at(x, y) = static_cast<uint8_t>(16 + (x / 20 + y / 25 * 3) % 200);
  // The three buttons of the hot-spots, rows 136..163.
  fill_rect(img, 64, 136, 80, 28, 250);
  fill_rect(img, 149, 136, 80, 28, 251);
  fill_rect(img, 234, 136, 80, 28, 252);
  return img;
}

std::vector<PackSource::File> build_test_media(const TestMediaSpec& recipe) {
  if (recipe.backdrop_frames < recipe.corner_frames)
    throw std::invalid_argument("test media: the backdrop needs at least as many frames as the corner");
  std::vector<PackSource::File> files;
  auto add = [&files](std::string path, Bytes data) { files.push_back({std::move(path), std::move(data)}); };
  add("introgra/v2intro1.ani", animation(1, recipe.intro1_frames));
  add("introgra/v2intro2.ani", animation(2, recipe.intro2_frames));
  add("introgra/v2intro3.ani", animation(3, recipe.intro3_frames));
  add("introgra/v2intro5.ani", animation(5, recipe.intro5_frames));
  add("introgra/v2intro6.ani", animation(6, recipe.corner_frames, 80, 48));
  add("introgra/v2intro7.ani", animation(7, recipe.backdrop_frames));
  add("introgra/introptr.gra",
      sheet({sprite(16, 16, 255, 0), sprite(16, 16, 254, 1), sprite(16, 16, 253, 2)}));
  add("introgra/introlbs.gra", sheet({sprite(160, 40, 230, 2), sprite(140, 30, 232, 2)}));
  add("introgra/introadg.gra", sheet({sprite(120, 60, 234, 2)}));
  std::vector<Bytes> texts;
  for (uint8_t i = 0; i < 7; ++i)
    texts.push_back(sprite(static_cast<uint16_t>(100 + 10 * i), 24, static_cast<uint8_t>(200 + 2 * i), 2));
  add("introgra/introtxt.gra", sheet(texts));
  add("introgra/introcrd.gra", sheet({sprite(180, 40, 216, 2), sprite(150, 36, 218, 2)}));
  add("introgra/intropic.pic", encode_pic(test_picture(), test_picture_palette()));
  add("samples/intro.voc", speech(recipe.speech_samples, recipe.speech_rate_hz));
  if (recipe.with_song) add("songs/v2intro.cmf", song());
  add("ZOLKVAR.DAT", write_zolkvar(recipe.config));
  return files;
}

void write_test_media(const std::filesystem::path& dir, const TestMediaSpec& recipe) {
  write_test_media(dir, recipe, build_test_media(recipe));
}

// Takes the files as a list, so a caller can alter what build_test_media made before it is
// written; of the recipe only packed is used here.
void write_test_media(const std::filesystem::path& dir, const TestMediaSpec& recipe,
                      const std::vector<PackSource::File>& files) {
  auto write = [&dir](const std::string& relative, const Bytes& data) {
    const std::filesystem::path path = dir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("test media: cannot write " + path.string());
  };
  PackSource pack;
  for (const auto& f : files) {
    // The DAT file stays loose even when packed is set; everything else then goes into the pack,
    // which is written once the loop has gathered it.
    if (recipe.packed && f.path != "ZOLKVAR.DAT") pack.files.push_back(f);
    else write(f.path, f.data);
  }
  if (recipe.packed) write("zolkdata.PC", build_pack(pack));
}

}  // namespace media
