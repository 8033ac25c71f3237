// Writes the seed corpora of the fuzz targets: small valid inputs made by our own encoders,
// one directory per target under the directory given as the argument.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/cmf_writer.h"
#include "media/indexed_image.h"
#include "media/pack_bomb.h"
#include "media/pack_builder.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"
#include "media/sprite_sheet.h"
#include "media/test_media.h"
#include "media/voc_writer.h"
#include "media/zolkvar.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

class Corpus {
 public:
  Corpus(const fs::path& root, const std::string& target) : dir_(root / target) {
    fs::create_directories(dir_);
  }
  void add(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path dir_;
};

// Test pictures: a gradient with a transparent hole, a sprite-like arrow, a thin band.
media::IndexedImage gradient(uint16_t w, uint16_t h) {
  media::IndexedImage img(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.at(x, y) = static_cast<uint8_t>((x / 3 + y * 2) % 200 + 1);
  for (uint32_t y = h / 4; y < h / 2; ++y)
    for (uint32_t x = w / 4; x < w / 2; ++x) img.at(x, y) = 0;
  return img;
}

media::IndexedImage arrow() {
  media::IndexedImage img(16, 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x <= y && x < 16; ++x) img.at(x, y) = x == y ? 15 : 7;
  return img;
}

std::vector<Bytes> pksc_images() {
  const media::PkscOptions transparent{.transparent = uint8_t{0}};
  std::vector<Bytes> out;
  out.push_back(media::encode_pksc(arrow(), transparent));
  out.push_back(media::encode_pksc(gradient(40, 30), transparent));
  out.push_back(media::encode_pksc(gradient(320, 8)));
  out.push_back(media::encode_pksc(media::IndexedImage(300, 3, 9)));  // long fills
  return out;
}

void decode_frame_seeds(const fs::path& root) {
  Corpus c(root, "decode_frame");
  struct Placement {
    uint16_t x, y;
    int16_t num, den;
  };
  const Placement placements[] = {{0, 32, 1, 1},   {319, 32, 1, -1}, {319, 143, -1, -1},
                                  {0, 143, -1, 1}, {100, 60, 3, 4},  {150, 90, 1, 35}};
  int i = 0;
  for (const Bytes& image : pksc_images())
    for (const Placement& p : placements) {
      Bytes b;
      put16(b, p.x), put16(b, p.y), put16(b, static_cast<uint16_t>(p.num));
      put16(b, static_cast<uint16_t>(p.den)), put16(b, 0xFFFF);
      b.insert(b.end(), image.begin(), image.end());
      c.add("seed" + std::to_string(i++), b);
    }
}

void draw_sprite_seeds(const fs::path& root) {
  Corpus c(root, "draw_sprite");
  struct Placement {
    uint16_t x, y;
    int16_t num, den;
    uint16_t left, width, top, height;
  };
  const Placement placements[] = {
      {100, 50, 1, 1, 0, 319, 0, 199},
      {310, 190, 1, 1, 0, 319, 0, 199},
      {static_cast<uint16_t>(-5), static_cast<uint16_t>(-3), 1, 1, 0, 319, 0, 199},
      {5, 50, 1, -1, 0, 319, 0, 199},
      {100, 10, -1, 1, 0, 319, 0, 199},
      {40, 40, 2, 3, 50, 100, 45, 60}};
  int i = 0;
  for (const Bytes& image : pksc_images())
    for (const Placement& p : placements) {
      Bytes b;
      put16(b, p.x), put16(b, p.y), put16(b, static_cast<uint16_t>(p.num));
      put16(b, static_cast<uint16_t>(p.den)), put16(b, p.left), put16(b, p.width);
      put16(b, p.top), put16(b, p.height), put16(b, 0xFFFF);
      b.insert(b.end(), image.begin(), image.end());
      c.add("seed" + std::to_string(i++), b);
    }
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The synthetic media set of the whole-run tests: every medium the title sequence reads.
void media_seeds(const fs::path& root) {
  const std::vector<media::PackSource::File> files = media::build_test_media();
  Corpus ani(root, "ani"), sheet(root, "sheet"), pic(root, "pic"), cmf(root, "cmf"), voc(root, "voc"),
      config(root, "config");
  for (const auto& f : files) {
    const std::string name = base_name(f.path);
    if (ends_with(name, ".ani")) ani.add(name, f.data);
    else if (ends_with(name, ".gra")) sheet.add(name, f.data);
    else if (ends_with(name, ".pic")) pic.add(name, f.data);
    else if (ends_with(name, ".cmf")) cmf.add(name, f.data);
    else if (ends_with(name, ".voc")) voc.add(name, f.data);
    else if (name == "ZOLKVAR.DAT") config.add(name, f.data);
  }
  media::PackSource source;
  for (const auto& f : files)
    if (f.path != "ZOLKVAR.DAT") source.files.push_back(f);
  const Bytes pack = media::build_pack(source);
  Corpus(root, "pack").add("zolkdata.PC", pack);
  Corpus(root, "pack_reader").add("zolkdata.PC", pack);
  // A small pack with a file in the game directory, one without extension and long names.
  media::PackSource small;
  small.files = {{"readme", {1, 2, 3}},
                 {"introgra/v2intro1.ani", {4, 5}},
                 {"introgra/v2intro2.ani", {6}},
                 {"introgra/averylongname.pic", {7, 8, 9, 10}},
                 {"songs/v2intro.cmf", {}}};
  small.dirs = {"empty"};
  Corpus(root, "pack").add("small.PC", media::build_pack(small));
  Corpus(root, "pack_reader").add("small.PC", media::build_pack(small));
  // Every directory sharing one block of names: 18 million members in 51 KB.
  Corpus(root, "pack_reader")
      .add("bomb.PC", media::pack_bomb({.dirs = 3000, .names = 6000, .member_bytes = 16}));
}

void more_pictures(const fs::path& root) {
  Corpus c(root, "pic");
  for (size_t codes : {size_t{4}, size_t{8}, size_t{20}})
    c.add("gradient" + std::to_string(codes) + ".pic",
          media::encode_pic(gradient(320, 200), media::test_picture_palette(), {.code_count = codes}));
}

void more_containers(const fs::path& root) {
  media::DacPalette palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  Corpus(root, "ani").add("gradients.ani", media::build_ani(palette, pksc_images()));
  Corpus(root, "sheet").add("gradients.gra", media::build_sprite_sheet(pksc_images()));
}

void more_configs(const fs::path& root) {
  Corpus c(root, "config");
  c.add("reordered", media::write_zolkvar({{"MUSIK", 0}, {"SB_INT", 13}, {"SB_IO", 0x0D0D}}));
  c.add("twice", media::write_zolkvar({{"MUSIK", 1}, {"MUSIK", 0}, {"SB_IO", 0x220}}));
}

void more_voices(const fs::path& root) {
  Corpus c(root, "voc");
  std::vector<uint8_t> samples(300);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i % 40) - 20);
  const uint8_t tc = media::voc_time_constant(11025);
  c.add("blocks.voc",
        media::VocBuilder()
            .text("zolk")
            .marker(7)
            .repeat_start(2)
            .sound(samples, tc)
            .silence(400, tc)
            .repeat_end()
            .extended(0xD000, 0, 0)
            .sound(samples, tc)
            .continuation(samples)
            .new_format(samples, 8000, 8, 1, 0)
            .finish());
  c.add("endless.voc", media::VocBuilder().repeat_start(0xFFFF).sound(samples, tc).repeat_end().finish());
}

void more_songs(const fs::path& root) {
  media::CmfSong song;
  song.instruments.resize(3);
  song.instruments[1].feedback_connection = 0x01;
  song.rhythm_mode = true;
  song.programs = {{0, 1, 1}, {10, 2, 2}};
  for (uint8_t ch : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{11}, uint8_t{15}})
    for (uint32_t k = 0; k < 6; ++k)
      song.notes.push_back({k * 24 + ch, 20, ch, static_cast<uint8_t>(48 + k * 3 + ch), 90});
  song.title = "zolk";
  Corpus(root, "cmf").add("rhythm.cmf", media::write_cmf(song));
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: zolk_fuzz_seeds CORPUS_DIR\nWrites the fuzz targets' seed inputs, made by our encoders, into "
      "CORPUS_DIR/TARGET/.\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  // An option is never taken as the folder to write into (a test runner's --gtest_* flag made one).
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 64;
  }
  const fs::path root = argv[1];
  decode_frame_seeds(root);
  draw_sprite_seeds(root);
  media_seeds(root);
  more_pictures(root);
  more_containers(root);
  more_configs(root);
  more_voices(root);
  more_songs(root);
  return 0;
}
