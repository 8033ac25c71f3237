// Support for the graphics tests: a program on a machine, blocks of test data in its memory,
// a destination buffer with guard areas, hand-written PKSC streams and a reference drawing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "data/loader.h"
#include "gfx/keep_mask.h"
#include "media/indexed_image.h"
#include "support/program_fixture.h"

namespace gfx_test {

using Bytes = std::vector<uint8_t>;
inline constexpr uint32_t kScreen = 64000;
inline constexpr uint32_t kGuardBytes = 4096;
inline constexpr uint8_t kGuard = 0xA5;

struct GfxTest : ::testing::Test {
  testing_support::ProgramOnMachine pm;
  zolk::Program& p = pm.program;
  pc::Memory& mem = pm.machine.memory();

  // A ParaBlock holding the bytes.
  pc::FarPtr put(const Bytes& bytes) {
    pc::FarPtr block = zolk::para_alloc(p, static_cast<uint32_t>(std::max<size_t>(bytes.size(), 1)));
    EXPECT_FALSE(block.is_null());
    mem.copy_in(block.linear(), bytes.data(), bytes.size());
    return block;
  }

  // A 64000-byte destination with guard areas in front and behind.
  struct Canvas {
    uint16_t seg;
    uint32_t lin;
  };
  Canvas canvas(uint8_t fill = 0) {
    pc::FarPtr block = zolk::para_alloc(p, kScreen + 2 * kGuardBytes);
    EXPECT_FALSE(block.is_null());
    mem.fill(block.linear(), kGuard, kScreen + 2 * kGuardBytes);
    Canvas c{static_cast<uint16_t>(block.seg + kGuardBytes / 16), block.linear() + kGuardBytes};
    mem.fill(c.lin, fill, kScreen);
    return c;
  }
  void load(const Canvas& c, const Bytes& screen) { mem.copy_in(c.lin, screen.data(), kScreen); }
  Bytes screen(const Canvas& c) const {
    Bytes b(kScreen);
    mem.copy_out(c.lin, b.data(), kScreen);
    return b;
  }
  bool guards_intact(const Canvas& c) const {
    for (uint32_t i = 0; i < kGuardBytes; ++i)
      if (mem.read8(c.lin - kGuardBytes + i) != kGuard || mem.read8(c.lin + kScreen + i) != kGuard)
        return false;
    return true;
  }
};

// Takes over the DAC write ports and records every upload: where it started (index), when
// (virtual time), and the bytes exactly as written, before the DAC drops their top bits.
struct DacRecorder {
  struct Upload {
    uint8_t first;
    uint64_t at_tick;
    Bytes bytes;
  };
  std::vector<Upload> uploads;
  std::array<uint8_t, 768> dac{};  // what the DAC holds (6-bit)
  uint8_t index = 0;
  int component = 0;

  explicit DacRecorder(pc::Machine& m) {
    m.map_port(0x3C8, nullptr, [this, &m](uint8_t v) {
      uploads.push_back({v, m.clock().now(), {}});
      index = v;
      component = 0;
    });
    m.map_port(0x3C9, nullptr, [this](uint8_t v) {
      if (uploads.empty()) uploads.push_back({0, 0, {}});
      uploads.back().bytes.push_back(v);
      dac[static_cast<size_t>(index * 3 + component)] = static_cast<uint8_t>(v & 0x3F);
      if (++component == 3) {
        component = 0;
        ++index;
      }
    });
  }
};

// --- hand-written streams ---

inline Bytes header(uint16_t w, uint16_t h) {
  return {'P',
          'K',
          'S',
          'C',
          0x07,
          0x04,
          static_cast<uint8_t>(w),
          static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h),
          static_cast<uint8_t>(h >> 8)};
}
// An image: header, each row behind its row opcode (03h, or 04h when wide or long), 08h.
inline Bytes pksc(uint16_t w, uint16_t h, const std::vector<Bytes>& rows, bool wide_rows = false) {
  Bytes b = header(w, h);
  for (const Bytes& r : rows) {
    if (wide_rows || r.size() > 255)
      b.insert(b.end(), {0x04, static_cast<uint8_t>(r.size()), static_cast<uint8_t>(r.size() >> 8)});
    else b.insert(b.end(), {0x03, static_cast<uint8_t>(r.size())});
    b.insert(b.end(), r.begin(), r.end());
  }
  b.push_back(0x08);
  return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& x : parts) b.insert(b.end(), x.begin(), x.end());
  return b;
}
// Runs in their short (1..80) or long (80..335) forms.
inline Bytes copy_run(const Bytes& px, bool long_form = false) {
  Bytes b = long_form ? Bytes{0x00, static_cast<uint8_t>(px.size() - 80)}
                      : Bytes{static_cast<uint8_t>(0x0F + px.size())};
  b.insert(b.end(), px.begin(), px.end());
  return b;
}
inline Bytes fill_run(uint32_t n, uint8_t v, bool long_form = false) {
  return long_form ? Bytes{0x01, static_cast<uint8_t>(n - 80), v} : Bytes{static_cast<uint8_t>(0x5F + n), v};
}
inline Bytes skip_run(uint32_t n, bool long_form = false) {
  return long_form ? Bytes{0x02, static_cast<uint8_t>(n - 80)} : Bytes{static_cast<uint8_t>(0xAF + n)};
}
inline Bytes ramp(uint32_t n, uint8_t first = 1) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}
// A w x h image whose rows are single copy runs of the pixel values 1 + (x + 7 y) % 250.
inline Bytes solid_image(uint16_t w, uint16_t h) {
  std::vector<Bytes> rows;
  for (uint16_t y = 0; y < h; ++y) {
    Bytes px(w);
    for (uint16_t x = 0; x < w; ++x) px[x] = static_cast<uint8_t>(1 + (x + 7 * y) % 250);
    rows.push_back(copy_run(px, w > 80));
  }
  return pksc(w, h, rows);
}

// --- reference drawing ---

struct Placement {
  int x, y;
  int16_t num = 1, den = 1;
};

// Where the decoders put each drawn pixel of an image: full size, or the kept columns and
// rows of a reduction (one row further in the drawing direction); flipped and mirrored as the
// factors' signs say. `transparent` pixels are left as they are. Only pixels inside the clip
// rectangle and the screen are drawn.
inline void reference_draw(Bytes& screen, const media::IndexedImage& img, std::optional<uint8_t> transparent,
                           const Placement& at, int left = 0, int right = 319, int top = 0,
                           int bottom = 199) {
  const bool flip = at.num < 0, mirror = at.den < 0;
  const int num = std::abs(at.num), den = std::abs(at.den);
  zolk::KeepMask keep;
  int a = 1, b = 1;
  if (num != den) {
    int g = zolk::gcd_u16(static_cast<uint16_t>(num), static_cast<uint16_t>(den));
    a = num / g;
    b = den / g;
    zolk::build_keep_mask(keep, static_cast<uint16_t>(a), static_cast<uint16_t>(b));
  }
  auto kept = [&](int i) { return num == den || keep[static_cast<size_t>(i % b)] != 0; };
  const int shift = num == den ? 0 : 1;
  int kr = 0;
  for (int r = 0; r < img.height; ++r) {
    if (!kept(r)) continue;
    const int ty = flip ? at.y - shift - kr : at.y + shift + kr;
    ++kr;
    int kc = 0;
    for (int c = 0; c < img.width; ++c) {
      if (!kept(c)) continue;
      const int tx = mirror ? at.x - kc : at.x + kc;
      ++kc;
      const uint8_t v = img.at(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
      if (transparent && v == *transparent) continue;
      if (tx < left || tx > right || ty < top || ty > bottom) continue;
      screen[static_cast<size_t>(ty * 320 + tx)] = v;
    }
  }
}

// Drawn size of an image under a factor: the kept columns and rows.
inline std::pair<int, int> drawn_size(int w, int h, int16_t num, int16_t den) {
  const int n = std::abs(num), d = std::abs(den);
  if (n == d) return {w, h};
  int g = zolk::gcd_u16(static_cast<uint16_t>(n), static_cast<uint16_t>(d));
  zolk::KeepMask keep;
  zolk::build_keep_mask(keep, static_cast<uint16_t>(n / g), static_cast<uint16_t>(d / g));
  auto count = [&](int len) {
    int k = 0;
    for (int i = 0; i < len; ++i) k += keep[static_cast<size_t>(i % (d / g))] != 0;
    return k;
  };
  return {count(w), count(h)};
}

// Random images of a few kinds: noise, runs of a few colours, and either with a transparent
// colour sprinkled in.
inline media::IndexedImage random_image(std::mt19937& rng, uint16_t w, uint16_t h, int kind) {
  media::IndexedImage img(w, h);
  std::uniform_int_distribution<int> byte(0, 255), run(1, 400), few(0, 3);
  size_t i = 0;
  while (i < img.pixels.size()) {
    if (kind == 0) {
      img.pixels[i++] = static_cast<uint8_t>(byte(rng));
    } else {
      const auto v = static_cast<uint8_t>(kind == 2 ? few(rng) : byte(rng));
      for (int n = run(rng) % (kind == 1 ? 40 : 400) + 1; n > 0 && i < img.pixels.size(); --n)
        img.pixels[i++] = v;
    }
  }
  return img;
}

}  // namespace gfx_test
