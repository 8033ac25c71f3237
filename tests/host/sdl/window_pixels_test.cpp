// The pixels the window shows for a fixed sequence of frames, at scales 1 to 4, full screen and an
// odd window size, against hashes of what the presenter showed before it scaled only the changed
// rows straight from the 8-bit frame (so any change to the picture shows up here).
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/presenter.h"

namespace host::sdl {
namespace {

uint64_t fnv1a(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : px)
    for (int s = 0; s < 32; s += 8) h = (h ^ ((v >> s) & 0xFF)) * 1099511628211ull;
  return h;
}

struct Lcg {
  uint32_t s;
  uint8_t next() { return static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24); }
};

// Random pixels and colours, then a few rows and one pixel changed, then the palette changed, then
// a text screen, then graphics again.
std::vector<pc::Frame> sequence() {
  std::vector<pc::Frame> frames;
  Lcg rng{17};
  pc::Frame f;
  f.text = false;
  f.mode = 0x13;
  for (auto& b : f.pixels) b = rng.next();
  for (auto& c : f.dac) c = rng.next() & 63;
  frames.push_back(f);
  for (int x = 0; x < 320; ++x)
    f.pixels[10 * 320 + x] = f.pixels[11 * 320 + x] = f.pixels[199 * 320 + x] = rng.next();
  f.pixels[100 * 320 + 7] ^= 0x55;
  frames.push_back(f);
  f.dac[3 * 17] = 63;
  frames.push_back(f);
  pc::Frame t;
  t.text = true;
  t.mode = 3;
  t.dac = pc::vga_default_palette();
  for (auto& b : t.cells) b = rng.next();
  t.cursor_row = 3;
  t.cursor_col = 5;
  frames.push_back(t);
  frames.push_back(f);
  return frames;
}

TEST(WindowPixels, EachFrameShowsAsBeforeAtEveryScale) {
  struct Case {
    int w, h;
    std::vector<uint64_t> hashes;
  };
  std::vector<Case> cases = {
      {320,
       240,
       {0x7de03c6b2efca5f0ull, 0xb7f27f6030a48822ull, 0x9c933ab89a55360aull, 0x0bad056e15a475b0ull,
        0x9c933ab89a55360aull}},
      {640,
       480,
       {0x392442193e3ae39bull, 0x2ae1c53840f62a47ull, 0x6968956f485eaae7ull, 0x1af597b39500a6d1ull,
        0x6968956f485eaae7ull}},
      {960,
       720,
       {0x414996ea1aa8468full, 0x40e93935151c73a2ull, 0x9dfb70849a6dd14dull, 0x748e548ada6b3c35ull,
        0x9dfb70849a6dd14dull}},
      {1280,
       960,
       {0xe89172b1ee1e257bull, 0xbea14ccc0d7fde23ull, 0xca74b47171e340b3ull, 0x0a1b0843ebe471a3ull,
        0xca74b47171e340b3ull}},
      {1920,
       1080,
       {0xcd2e177a374f0943ull, 0x9e94e6c9ada2107full, 0xab5d17bc0e58cc82ull, 0xec45f17bc50a18e6ull,
        0xab5d17bc0e58cc82ull}},
      {1000,
       700,
       {0x7b39ecb7a4428a7eull, 0x3c4eb556ec59072full, 0x23b41c432e1b5364ull, 0x84ea4f48bd9fc6faull,
        0x23b41c432e1b5364ull}},
  };
  const auto frames = sequence();
  for (const Case& c : cases) {
    Presenter p({.scale = 1});
    SDL_SetWindowSize(p.window(), c.w, c.h);
    for (size_t i = 0; i < frames.size(); ++i) {
      p.show(frames[i]);
      int w = 0, h = 0;
      auto px = p.read_pixels(w, h);
      ASSERT_EQ(w, c.w);
      ASSERT_EQ(h, c.h);
      EXPECT_EQ(fnv1a(px), c.hashes[i]) << c.w << "x" << c.h << ", frame " << i;
    }
  }
}

}  // namespace
}  // namespace host::sdl
