// The whole title sequence headless on the synthetic media set, with and without sound
// synthesis, as a multiple of real time; and the FM chip's rendering cost per second of music.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "host/headless/headless_run.h"
#include "media/test_media.h"
#include "pc/machine.h"
#include "pc/opl_chip.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRetraceHz = 70.086;

struct MediaDir {
  MediaDir() : path(fs::temp_directory_path() / ("zolk-bench-" + std::to_string(std::random_device{}()))) {
    media::write_test_media(path);
  }
  ~MediaDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void whole_sequence(benchmark::State& state) {
  static const MediaDir media;
  host::HeadlessOptions o;
  o.machine.game_dir = media.path;
  o.machine.synthesize_audio = state.range(0) != 0;
  size_t frames_heard = 0;
  if (o.machine.synthesize_audio)
    o.audio_sink = [&frames_heard](const int16_t*, size_t frames) { frames_heard += frames; };
  double virtual_seconds = 0;
  for (auto _ : state) {
    const host::HeadlessResult r = host::run_headless(o);
    if (r.exit_code != 0) state.SkipWithError("the run did not end normally");
    virtual_seconds = static_cast<double>(r.retraces) / kRetraceHz;
  }
  // Virtual seconds per wall-clock second: the run's speed as a multiple of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["virtual_s"] = virtual_seconds;
  if (o.machine.synthesize_audio && frames_heard == 0) state.SkipWithError("no sound was synthesised");
}

// One second of a nine-voice chord at 44.1 kHz through the Nuked OPL3 core.
void opl_second_of_music(benchmark::State& state) {
  pc::MachineConfig config;
  config.audio_rate_hz = 44100;
  pc::Machine machine(config);
  pc::OplChip& chip = machine.device<pc::OplChip>();
  for (uint8_t v = 0; v < 9; ++v) {
    const uint8_t op = static_cast<uint8_t>((v / 3) * 8 + v % 3);
    chip.write(static_cast<uint8_t>(0x20 + op), 0x01);
    chip.write(static_cast<uint8_t>(0x23 + op), 0x01);
    chip.write(static_cast<uint8_t>(0x40 + op), 0x10);
    chip.write(static_cast<uint8_t>(0x43 + op), 0x00);
    chip.write(static_cast<uint8_t>(0x60 + op), 0xF2);
    chip.write(static_cast<uint8_t>(0x63 + op), 0xF2);
    chip.write(static_cast<uint8_t>(0x80 + op), 0x54);
    chip.write(static_cast<uint8_t>(0x83 + op), 0x54);
    chip.write(static_cast<uint8_t>(0xA0 + v), static_cast<uint8_t>(0x41 + v * 23));
    chip.write(static_cast<uint8_t>(0xB0 + v), 0x32);  // key on, block 4
  }
  std::vector<int32_t> stereo(2 * 44100);
  uint64_t frame = 0;
  for (auto _ : state) {
    std::fill(stereo.begin(), stereo.end(), 0);
    chip.mix_into(stereo.data(), 44100, frame);
    frame += 44100;
    benchmark::DoNotOptimize(stereo.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(whole_sequence)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(opl_second_of_music)->Unit(benchmark::kMillisecond);

}  // namespace
