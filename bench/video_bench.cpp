// Recording the whole demo sequence to MP4 (the run, the palette-to-YUV conversion, x264 and
// AAC) as a multiple of real time, beside the ffmpeg executable encoding the same frames (the
// run's 8-bit indexed frames with their palettes, and its sound) with the same settings in the
// same process run; and the conversion of one frame alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/headless/headless_run.h"
#include "host/video/av_encoder.h"
#include "host/video/recorder.h"
#include "media/demo_media.h"

namespace {

// The encoders linked in: this program is not beside the build's lib/zolk/video module.
const bool kLinkedEncoders = (host::video::use_linked_encoders(host::video::open_av_encoder), true);

namespace fs = std::filesystem;
using host::kRetraceRateDen;
using host::kRetraceRateNum;

struct DemoRun {
  DemoRun()
      : dir(fs::temp_directory_path() / ("zolk-video-bench-" + std::to_string(std::random_device{}()))) {
    media::write_demo_media(dir / "game");
    // The run's frames as ffmpeg's pal8 raw video (64000 indices, then 256 palette entries as
    // native 0xAARRGGBB) and its sound as 48 kHz s16le, for the yardstick.
    std::ofstream frames(dir / "frames.raw", std::ios::binary), sound(dir / "sound.raw", std::ios::binary);
    host::HeadlessOptions o;
    o.machine.game_dir = dir / "game";
    o.machine.audio_rate_hz = host::video::kVideoAudioRateHz;
    std::vector<uint32_t> palette(256);
    o.frame_sink_every = 1;
    o.frame_sink = [&](const pc::Frame& f) {
      host::IndexedFrame indexed;
      host::FrameIndexer().index(f, indexed);
      // Text frames are drawn at 640 x 400; the yardstick gets their top-left quarter's size.
      for (int y = 0; y < 200; ++y)
        frames.write(reinterpret_cast<const char*>(&indexed.index[static_cast<size_t>(y) * indexed.width]),
                     320);
      for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | indexed.rgb[i];
      frames.write(reinterpret_cast<const char*>(palette.data()), 1024);
    };
    o.audio_sink = [&](const int16_t* s, size_t n) {
      sound.write(reinterpret_cast<const char*>(s), static_cast<std::streamsize>(n * 4));
    };
    retraces = host::run_headless(o).retraces;
  }
  ~DemoRun() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  double seconds() const { return static_cast<double>(retraces) * kRetraceRateDen / kRetraceRateNum; }
  fs::path dir;
  uint64_t retraces = 0;
};

const DemoRun& demo() {
  static const DemoRun run;
  return run;
}

void record_demo_mp4(benchmark::State& state) {
  const DemoRun& d = demo();
  for (auto _ : state) {
    host::video::VideoOptions v;
    v.path = (d.dir / "ours.mp4").string();
    host::video::VideoRecorder recorder(v);
    host::HeadlessOptions o;
    o.machine.game_dir = d.dir / "game";
    recorder.attach(o);
    const host::HeadlessResult r = host::run_headless(o);
    recorder.finish(r.retraces);
    if (r.retraces != d.retraces) state.SkipWithError("the recorded run differs from the dumped one");
  }
  state.counters["x_realtime"] =
      benchmark::Counter(d.seconds(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["video_s"] = d.seconds();
}

void ffmpeg_same_frames_mp4(benchmark::State& state) {
  const DemoRun& d = demo();
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  const host::video::EncoderSettings s;
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt pal8 -video_size 320x200 -framerate " +
      std::to_string(kRetraceRateNum) + "/" + std::to_string(kRetraceRateDen) + " -i '" +
      (d.dir / "frames.raw").string() + "' -f s16le -ar 48000 -ac 2 -i '" + (d.dir / "sound.raw").string() +
      "' -vf scale=" + std::to_string(s.width) + ":" + std::to_string(s.height) +
      ":flags=neighbor:out_color_matrix=bt709,format=yuv420p -color_primaries bt709 -color_trc bt709 "
      "-colorspace bt709 -c:v libx264 " +
      // 0: our encoders' settings; 1: ffmpeg's own defaults (preset medium, CRF 23, its threads).
      (state.range(0) == 0 ? std::string("-preset ") + s.preset + " -tune " + s.tune + " -crf " +
               std::to_string(s.crf) + " -b:a " + std::to_string(s.audio_bit_rate)
                           : std::string()) +
      " -c:a aac -movflags +faststart '" + (d.dir / "ffmpeg.mp4").string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.counters["x_realtime"] =
      benchmark::Counter(d.seconds(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["video_s"] = d.seconds();
}

// One full-screen frame of fine noise through the palette into 960 x 720 planes.
void yuv_convert_frame(benchmark::State& state) {
  host::IndexedFrame f;
  f.width = 320;
  f.height = 200;
  f.colours = 256;
  std::mt19937 random(7);
  for (auto& c : f.rgb) c = random() & 0xFFFFFF;
  f.index.resize(64000);
  for (auto& i : f.index) i = static_cast<uint8_t>(random());
  std::vector<uint8_t> y(960 * 720), cb(480 * 360), cr(480 * 360);
  host::video::YuvConverter convert(960, 720);
  for (auto _ : state) {
    convert.convert(f, {{y.data(), cb.data(), cr.data()}, {960, 480, 480}});
    benchmark::DoNotOptimize(y.data());
  }
}

// The yardstick for the conversion: copying the planes' bytes.
void memcpy_yuv_planes(benchmark::State& state) {
  std::vector<uint8_t> from(960 * 720 * 3 / 2, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}

}  // namespace

BENCHMARK(record_demo_mp4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(ffmpeg_same_frames_mp4)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(yuv_convert_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpy_yuv_planes)->Unit(benchmark::kMicrosecond);
