// Writes the seed corpora of the fuzz targets: small valid inputs made by our own encoders,
// one directory per target under the directory given as the argument.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/indexed_image.h"
#include "media/pksc_encoder.h"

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
    for (uint32_t x = 0; x < w; ++x)
      img.at(x, y) = static_cast<uint8_t>((x / 3 + y * 2) % 200 + 1);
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
  const Placement placements[] = {{0, 32, 1, 1}, {319, 32, 1, -1}, {319, 143, -1, -1},
                                  {0, 143, -1, 1}, {100, 60, 3, 4}, {150, 90, 1, 35}};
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
  const Placement placements[] = {{100, 50, 1, 1, 0, 319, 0, 199},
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zolk_fuzz_seeds <corpus directory>\n");
    return 2;
  }
  const fs::path root = argv[1];
  decode_frame_seeds(root);
  draw_sprite_seeds(root);
  return 0;
}
