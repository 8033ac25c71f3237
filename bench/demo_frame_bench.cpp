// decode_frame of real intro art: the first frame of each demo animation (a whole band frame of
// drawn scenery, as the players draw it), each beside memcpy of the same band.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "gfx/pksc.h"
#include "media/demo_scenes.h"

namespace {

constexpr size_t kBandBytes = 320 * 112;

// Frame 1 of an AniFile: at the offset its table's second entry gives.
std::vector<uint8_t> first_frame(const std::vector<uint8_t>& ani) {
  const uint32_t at = ani[4] | ani[5] << 8 | ani[6] << 16 | uint32_t{ani[7]} << 24;
  const uint32_t end = ani[8] | ani[9] << 8 | ani[10] << 16 | uint32_t{ani[11]} << 24;
  return std::vector<uint8_t>(ani.begin() + at, ani.begin() + end);
}

void decode(benchmark::State& state, const std::vector<uint8_t>& ani) {
  bench::DecodeMemory d;
  const std::vector<uint8_t> image = first_frame(ani);
  d.mem.copy_in(d.src.linear(), image.data(), image.size());
  for (auto _ : state) {
    zolk::decode_frame(d.mem, d.src, 0, 32, 1, 1, d.dest.seg);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBandBytes));
  state.counters["image_bytes"] = static_cast<double>(image.size());
}

void BM_decode_frame_demo_harbour(benchmark::State& s) { decode(s, media::demo::intro1_harbour()); }
void BM_decode_frame_demo_sunrise(benchmark::State& s) { decode(s, media::demo::intro2_sunrise()); }
void BM_decode_frame_demo_logo(benchmark::State& s) { decode(s, media::demo::intro5_logo()); }
void BM_memcpy_demo_band(benchmark::State& state) {
  std::vector<uint8_t> from(kBandBytes, 7), to(kBandBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBandBytes));
}

BENCHMARK(BM_decode_frame_demo_harbour);
BENCHMARK(BM_decode_frame_demo_sunrise);
BENCHMARK(BM_decode_frame_demo_logo);
BENCHMARK(BM_memcpy_demo_band);

}  // namespace
