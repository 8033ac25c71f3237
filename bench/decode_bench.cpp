// decode_frame of a full-screen frame and of an intro band frame, each beside memcpy of the
// same number of destination bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "gfx/pksc.h"
#include "gfx/pksc_ops.h"
#include "media/pksc_encoder.h"

namespace {

// Full screen: 320 x 200; band: the intro's 320 x 112 frames, drawn at (0, 32).
constexpr uint16_t kWidth = 320;
constexpr uint16_t kFullRows = 200;
constexpr uint16_t kBandRows = 112;

// The image's runs (copies, fills and skips) and the pixels they cover, counted by the
// decoders' own opcode walk: decode_frame's cost follows the runs.
struct RunCount {
  double runs = 0, pixels = 0;
};
RunCount count_runs(const std::vector<uint8_t>& image) {
  zolk::pksc::Stream s{image.data(), 4, static_cast<uint32_t>(image.size())};
  RunCount c;
  auto run = [&](uint32_t n) {
    ++c.runs;
    c.pixels += n;
  };
  auto copy = [&](uint32_t n) {
    if (!s.has(n)) return false;
    s.pos += n;
    run(n);
    return true;
  };
  auto fill = [&](uint32_t n) {
    if (!s.has(1)) return false;
    s.pos += 1;
    run(n);
    return true;
  };
  auto row = [&](uint32_t operand_bytes) {
    s.pos += operand_bytes;
    return true;
  };
  zolk::pksc::run_opcodes(s, copy, fill, run, row);
  return c;
}

void decode(benchmark::State& state, uint16_t rows, uint16_t y) {
  bench::DecodeMemory d;
  const std::vector<uint8_t> image = media::encode_pksc(bench::natural_image(kWidth, rows));
  d.mem.copy_in(d.src.linear(), image.data(), image.size());
  for (auto _ : state) {
    zolk::decode_frame(d.mem, d.src, 0, y, 1, 1, d.dest.seg);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * rows);
  state.counters["image_bytes"] = static_cast<double>(image.size());
  const RunCount runs = count_runs(image);
  state.counters["runs"] = runs.runs;
  state.counters["pixels_per_run"] = runs.pixels / runs.runs;
}

void copy(benchmark::State& state, uint16_t rows) {
  std::vector<uint8_t> from(size_t{kWidth} * rows, 7), to(size_t{kWidth} * rows);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * rows);
}

void BM_decode_frame_full(benchmark::State& s) { decode(s, kFullRows, 0); }
void BM_memcpy_full(benchmark::State& s) { copy(s, kFullRows); }
void BM_decode_frame_band(benchmark::State& s) { decode(s, kBandRows, 32); }
void BM_memcpy_band(benchmark::State& s) { copy(s, kBandRows); }

BENCHMARK(BM_decode_frame_full);
BENCHMARK(BM_memcpy_full);
BENCHMARK(BM_decode_frame_band);
BENCHMARK(BM_memcpy_band);

}  // namespace
