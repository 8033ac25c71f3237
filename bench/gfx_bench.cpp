// The other drawing paths of the PKSC and PIC decoders, each beside memcpy of the same output
// size in the same run: decode_frame mirrored, flipped and reduced, draw_sprite clipped and
// unclipped, and pic_unpack of a whole picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "gfx/pic_stream.h"
#include "gfx/picture.h"
#include "gfx/pksc.h"
#include "gfx/sprite.h"
#include "media/pic_encoder.h"
#include "media/pksc_encoder.h"

namespace {

// Encodes a w x h picture once, outside any timed loop, and places it at src. The source segment
// starts 64 KiB below dest, so an encoded image over 65536 bytes would run into the output.
struct Drawing : bench::DecodeMemory {
  size_t image_bytes;
  explicit Drawing(uint16_t w, uint16_t h) {
    const std::vector<uint8_t> image = media::encode_pksc(bench::natural_image(w, h));
    image_bytes = image.size();
    mem.copy_in(src.linear(), image.data(), image.size());
  }
};

// Pixels written per call, for the bytes-per-second figure and the memcpy beside it.
void report(benchmark::State& state, size_t pixels, size_t image_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels));
  state.counters["image_bytes"] = static_cast<double>(image_bytes);
}

// The caller works out `pixels` by hand from the scale, and nothing checks it against what
// decode_frame draws: change num or den and the count must change too, or the bytes per second are
// wrong.
void frame(benchmark::State& state, uint16_t x, uint16_t y, int16_t num, int16_t den, size_t pixels) {
  Drawing d(320, 112);
  for (auto _ : state) {
    zolk::decode_frame(d.mem, d.src, x, y, num, den, d.dest.seg);
    benchmark::ClobberMemory();
  }
  report(state, pixels, d.image_bytes);
}

// The clip limits are columns 0 to `right` and rows 0 to 199, all inclusive. `pixels` must count
// just the part of the 16 x 16 sprite inside them.
void sprite(benchmark::State& state, uint16_t x, uint16_t y, uint16_t right, size_t pixels) {
  Drawing d(16, 16);
  for (auto _ : state) {
    zolk::draw_sprite(d.mem, d.src, x, y, 1, 1, 0, right, 0, 199, d.dest.seg);
    benchmark::ClobberMemory();
  }
  report(state, pixels, d.image_bytes);
}

void copy(benchmark::State& state, size_t n) {
  std::vector<uint8_t> from(n, 7), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    // Lets the buffer's address escape, so that ClobberMemory counts as a read of its contents;
    // without the pair the compiler could drop a copy whose result is unused.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A mirrored frame is anchored at its right edge, column 319, and a flipped one at its bottom row:
// 32 + 112 - 1 = 143.
void BM_decode_frame_band_mirrored(benchmark::State& s) { frame(s, 319, 32, 1, -1, 320 * 112); }
void BM_decode_frame_band_flipped_mirrored(benchmark::State& s) { frame(s, 319, 143, -1, -1, 320 * 112); }
void BM_decode_frame_band_half(benchmark::State& s) { frame(s, 0, 32, 1, 2, 160 * 56); }
// Partial pixels round up: 320 * 17 / 35 = 155.4 gives 156 columns, and 112 * 17 / 35 = 54.4 gives
// 55 rows.
void BM_decode_frame_band_17_35(benchmark::State& s) { frame(s, 0, 32, 17, 35, 156 * 55); }
void BM_decode_frame_band_17_35_mirrored(benchmark::State& s) { frame(s, 319, 32, 17, -35, 156 * 55); }
void BM_memcpy_band(benchmark::State& s) { copy(s, 320 * 112); }
void BM_memcpy_half_band(benchmark::State& s) { copy(s, 160 * 56); }
void BM_draw_sprite_16x16(benchmark::State& s) { sprite(s, 100, 50, 319, 256); }
// From (310, 190) only columns 310 to 319 and rows 190 to 199 are inside the limits: 10 x 10 = 100
// pixels.
void BM_draw_sprite_16x16_clipped(benchmark::State& s) { sprite(s, 310, 190, 319, 100); }
void BM_memcpy_256(benchmark::State& s) { copy(s, 256); }

void BM_pic_unpack_picture(benchmark::State& state) {
  bench::DecodeMemory d;
  const media::IndexedImage img = bench::natural_image(320, 200);
  std::vector<uint8_t> codes = media::rarest_codes(img.pixels, 20);
  // The bare pixel stream, with nothing before it, so decoding starts at src itself.
  const std::vector<uint8_t> stream = media::encode_pic_stream(img.pixels, {codes, true});
  d.mem.copy_in(d.src.linear(), stream.data(), stream.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(zolk::pic_unpack(d.mem, d.src, d.dest));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 64000));
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
void BM_memcpy_picture(benchmark::State& s) { copy(s, 64000); }

BENCHMARK(BM_decode_frame_band_mirrored);
BENCHMARK(BM_decode_frame_band_flipped_mirrored);
BENCHMARK(BM_memcpy_band);
BENCHMARK(BM_decode_frame_band_half);
BENCHMARK(BM_decode_frame_band_17_35);
BENCHMARK(BM_decode_frame_band_17_35_mirrored);
BENCHMARK(BM_memcpy_half_band);
BENCHMARK(BM_draw_sprite_16x16);
BENCHMARK(BM_draw_sprite_16x16_clipped);
BENCHMARK(BM_memcpy_256);
BENCHMARK(BM_pic_unpack_picture);
BENCHMARK(BM_memcpy_picture);

}  // namespace
