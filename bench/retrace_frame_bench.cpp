// One retrace's frame work in the window: the VGA's frame taken and handed to the presenter, which
// finds what changed and scales that into the window's surface (SDL's dummy video driver: a surface
// in memory, 1920 x 1080 as full screen, the picture 1440 x 1080), beside memcpy of one frame.
// A palette fade changes every row: the whole picture is written.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "host/sdl/presenter.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

struct DummyVideo {
  DummyVideo() {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
  }
  ~DummyVideo() { SDL_Quit(); }
};

// `rows_changed` rows get a new pixel before each retrace (0: a still picture, the common case);
// with `fade` the colours change too, between the palette and the same at half brightness.
void retrace(benchmark::State& state, int rows_changed, bool fade = false) {
  DummyVideo video;
  pc::Machine m({});
  m.vga().set_mode(0x13);
  const media::IndexedImage image = bench::natural_image(320, 200);
  m.memory().copy_in(0xA0000, image.pixels.data(), image.pixels.size());
  host::sdl::Presenter presenter({.scale = 1});
  SDL_SetWindowSize(presenter.window(), 1920, 1080);
  presenter.show(m.vga().snapshot());
  const pc::Palette768 bright = m.vga().dac();
  pc::Palette768 dim = bright;
  for (auto& c : dim) c = static_cast<uint8_t>(c / 2);
  uint8_t v = 0;
  uint64_t n = 0;
  for (auto _ : state) {
    if (fade) m.vga().load_dac(++n % 2 ? dim : bright);
    for (int r = 0; r < rows_changed; ++r) m.memory().write8(0xA0000 + (100 + r) * 320 + 160, ++v);
    m.vga().snapshot_into(presenter.incoming());
    if (presenter.take_incoming()) presenter.show_waiting();
  }
  state.counters["frames_drawn"] = static_cast<double>(presenter.frames_drawn());
}

void BM_retrace_frame_still(benchmark::State& s) { retrace(s, 0); }
void BM_retrace_frame_one_row(benchmark::State& s) { retrace(s, 1); }
void BM_retrace_frame_palette_fade(benchmark::State& s) { retrace(s, 0, true); }
void BM_memcpy_frame(benchmark::State& state) {
  std::vector<uint8_t> from(sizeof(pc::Frame), 7), to(sizeof(pc::Frame));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_retrace_frame_still);
BENCHMARK(BM_retrace_frame_one_row);
BENCHMARK(BM_retrace_frame_palette_fade);
BENCHMARK(BM_memcpy_frame);
