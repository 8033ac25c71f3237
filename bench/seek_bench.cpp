// A seek in the demo: the program replayed on a fresh machine from power-on to a retrace, with
// an input log, unpaced and silent, as the window and the page seek (host::frame_at). The
// argument is the target in percent of the demo's length; the log clicks both showcases.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "host/headless/headless_run.h"
#include "host/timeline.h"
#include "media/demo_media.h"

namespace {

namespace fs = std::filesystem;

struct Demo {
  Demo() : path(fs::temp_directory_path() / ("zolk-bench-demo-" + std::to_string(std::random_device{}()))) {
    media::write_demo_media(path);
    config.game_dir = path;
    // Both showcases: the middle button on the first showing of the title, the right one on the
    // second, as a person would click them.
    auto click = [this](uint64_t at, int32_t x) {
      log.add({.retrace = at, .kind = host::ScriptEvent::Kind::kMouse, .x = x, .y = 150});
      log.add({.retrace = at + 1, .kind = host::ScriptEvent::Kind::kButtons, .buttons = 1});
      log.add({.retrace = at + 8, .kind = host::ScriptEvent::Kind::kButtons, .buttons = 0});
    };
    click(nth_title(1) + 40, 180);
    click(nth_title(2) + 40, 270);
    retraces = host::outline_run(config, {}, log.events(), 0).retraces;
  }
  ~Demo() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  uint64_t nth_title(int n) const {
    for (const auto& s : host::outline_run(config, {}, log.events(), 0).scenes)
      if (s.name == "title" && --n == 0) return s.retrace;
    return 0;
  }
  fs::path path;
  pc::MachineConfig config;
  host::InputLog log;
  uint64_t retraces = 0;
};

void seek_demo(benchmark::State& state) {
  static const Demo demo;
  const uint64_t target = std::max<uint64_t>(1, demo.retraces * static_cast<uint64_t>(state.range(0)) / 100);
  for (auto _ : state) {
    auto frame = host::frame_at(demo.config, {}, demo.log, target);
    if (!frame) state.SkipWithError("the run ended before the target");
    benchmark::DoNotOptimize(frame);
  }
  state.counters["target_retrace"] = static_cast<double>(target);
}

BENCHMARK(seek_demo)->Arg(1)->Arg(25)->Arg(50)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
