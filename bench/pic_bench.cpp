// pic_unpack of a full picture's pixel stream beside zlib's inflate of the same 64000 pixels
// compressed at level 9.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "bench/bench_support.h"
#include "gfx/picture.h"
#include "media/pic_encoder.h"
#include "media/test_media.h"

namespace {

// Both benchmarks take their pixels from here, so that equal arguments compare equal pictures.
media::IndexedImage picture(int which) {
  return which == 0 ? media::test_picture() : bench::natural_image(320, 200);
}

void pic_unpack(benchmark::State& state) {
  bench::DecodeMemory d;
  const std::vector<uint8_t> pic =
      media::encode_pic(picture(static_cast<int>(state.range(0))), media::test_picture_palette());
  d.mem.copy_in(d.src.linear(), pic.data(), pic.size());
  // Bytes 1 and 2 hold the pixel stream's offset, low byte first: 0x0A then 0x03 would mean
  // 0x030A, or 778. What lies before it is neither decoded nor counted in stream_bytes.
  const uint16_t pixels_at = static_cast<uint16_t>(pic[1] | pic[2] << 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zolk::pic_unpack(d.mem, d.src + pixels_at, d.dest));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
  state.counters["stream_bytes"] = static_cast<double>(pic.size() - pixels_at);
}

void zlib_inflate(benchmark::State& state) {
  const std::vector<uint8_t> pixels = picture(static_cast<int>(state.range(0))).pixels;
  // compress2 reads packed_size as the buffer's capacity and overwrites it with the compressed
  // length. The vector keeps its worst-case size, so later code must use packed_size and not
  // packed.size().
  uLongf packed_size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, pixels.data(), static_cast<uLong>(pixels.size()), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  std::vector<uint8_t> out(pixels.size());
  for (auto _ : state) {
    // uncompress also uses its size argument both ways, so the capacity is set afresh on every
    // pass.
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &out_size, packed.data(), packed_size) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
  state.counters["stream_bytes"] = static_cast<double>(packed_size);
}

// Argument 0: the synthetic media set's title picture; 1: a picture like the intro's art.
BENCHMARK(pic_unpack)->Arg(0)->Arg(1);
BENCHMARK(zlib_inflate)->Arg(0)->Arg(1);

}  // namespace
