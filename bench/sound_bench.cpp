// The cost of sound: one minute of FM music on all nine voices rendered by the FX driver and
// the Nuked OPL3 core, and one minute of speech through the Sound Blaster, each reported as
// CPU time per second of sound (cpu_per_audio_second; 1 would be exactly real time); and the
// demo's music through the FM core's own sample loop beside Nuked OPL3's stock one.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "host/headless/headless_run.h"
#include "media/cmf_writer.h"
#include "media/demo_media.h"
#include "media/voc_writer.h"
#include "pc/ct_voice.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/opl_chip.h"
#include "pc/opl_core.h"

namespace {

// busy_song writes its 60 * 4 quarter seconds separately; a longer time here needs a longer song
// there, or the end would be measured in silence.
constexpr double kSeconds = 60;

// Nine voices, a new note on each every quarter second, for a minute.
std::vector<uint8_t> busy_song() {
  media::CmfSong s;
  // At 96 ticks a second a quarter second is 24 ticks. Each note lasts 20 of them, which leaves a
  // gap of 4 before the voice's next one.
  s.ticks_per_second = 96;
  for (int i = 0; i < 9; ++i) {
    media::FmInstrument ins;
    ins.mod_characteristic = static_cast<uint8_t>(0x21 + i % 4);
    ins.feedback_connection = static_cast<uint8_t>(0x06 + (i & 1));
    s.instruments.push_back(ins);
    s.programs.push_back({0, static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  }
  // Makes 240 * 9 = 2160 notes. The pitch stays within 48 to 83: t = 3 on channel 2 gives 48 + (15
  // + 14) % 36 = 77.
  for (uint32_t t = 0; t < 60 * 4; ++t)
    for (uint8_t ch = 0; ch < 9; ++ch)
      s.notes.push_back({t * 24, 20, ch, static_cast<uint8_t>(48 + (t * 5 + ch * 7) % 36), 100});
  return media::write_cmf(s);
}

// The process id in the name keeps concurrent runs apart. The caller removes the directory.
std::filesystem::path game_dir() {
  const auto dir = std::filesystem::temp_directory_path() / ("zolk-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> song = busy_song();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // machine opens the song.
  std::ofstream(dir / "SONG.CMF", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  return dir;
}

pc::Regs fx(pc::Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  return m.int86(0x64, pc::Regs{.ax = ax, .bx = bx, .cx = cx});
}

// Only the clock's advance is timed. Each pass builds a new machine, so the song starts from its
// beginning every time, and set-up and destruction fall between PauseTiming and ResumeTiming.
void music_minute(benchmark::State& state, bool synthesize) {
  const std::filesystem::path dir = game_dir();
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pc::MachineConfig c;
    c.game_dir = dir;
    c.synthesize_audio = synthesize;
    auto m = std::make_unique<pc::Machine>(c);
    m->device<pc::Mixer>().set_sink([&frames](const int16_t*, size_t n) { frames += n; });
    // DOS function 48h allocates 0x100 paragraphs, 4096 bytes, and returns their segment in AX.
    const uint16_t seg = m->int86(0x21, pc::Regs{.ax = 0x4800, .bx = 0x100}).ax;
    m->memory().write_cstr(pc::FarPtr{seg, 0}, "SONG.CMF");
    const uint16_t n = fx(*m, 0x14, seg, 0).bx;
    // The file name has the block's first 256 bytes; after it each index gets two paragraphs, 32
    // bytes. The block has room for (0x100 - 0x10) / 2 = 120 of them.
    for (uint16_t i = 0; i < n; ++i) fx(*m, 0x10, i, static_cast<uint16_t>(seg + 0x10 + 2 * i));
    fx(*m, 0x00, seg, 0);
    // Low byte, then high byte of the PIT's channel 0 divisor: 0xDCDC is 56540, about 21 ticks a
    // second.
    m->out8(0x40, 0xDC);
    m->out8(0x40, 0xDC);
    fx(*m, 0x01);
    fx(*m, 0x04);
    state.ResumeTiming();
    m->clock().advance_to(m->clock().now() + static_cast<uint64_t>(kSeconds * pc::kPitHz));
    state.PauseTiming();
    m.reset();
    // The timer must be running again when the loop comes round, as the next pass begins by
    // pausing it.
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  // The rate is seconds of sound per second measured, and kInvert turns it over: 10 passes in 3 s
  // give 600 / 3 = 200, reported as 0.005.
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_MusicMinute(benchmark::State& state) { music_minute(state, true); }
void BM_MusicMinuteSequencingOnly(benchmark::State& state) { music_minute(state, false); }
BENCHMARK(BM_MusicMinute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MusicMinuteSequencingOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpeechMinute(benchmark::State& state) {
  // Ten seconds of samples; the repeat count 0xFFFF loops them without end, so the voice lasts the
  // whole minute.
  std::vector<uint8_t> samples(22050 * 10);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i * 37) % 100);
  const std::vector<uint8_t> voc = media::VocBuilder()
                                       .repeat_start(0xFFFF)
                                       .sound(samples, media::voc_time_constant(22050))
                                       .repeat_end()
                                       .finish();
  for (auto _ : state) {
    state.PauseTiming();
    pc::MachineConfig c;
    c.fx_driver = false;
    auto m = std::make_unique<pc::Machine>(c);
    m->device<pc::Mixer>().set_sink([](const int16_t*, size_t) {});
    pc::CtVoiceDriver& v = m->device<pc::CtVoiceDriver>();
    v.install_entry(pc::FarPtr{0x9000, 0});
    // Linear 0x20000 is 0x2000:0. The 220500 samples end near 0x55D54, clear of the word at
    // 0x8000:0 and the driver's entry at 0x9000:0; about 17 seconds at this rate would still fit.
    m->memory().copy_in(0x20000, voc.data(), voc.size());
    auto call = [&m](uint16_t bx, uint16_t ax = 0, pc::FarPtr es_di = {}) {
      pc::Regs r{.ax = ax, .bx = bx, .di = es_di.off, .es = es_di.seg};
      m->call_far(pc::FarPtr{0x9000, 0}, r);
    };
    call(1, 0x220);
    call(2, 7);
    call(3);
    call(4, 1);
    call(5, 0, pc::FarPtr{0x8000, 0});
    // Skips the VOC file's 26-byte header, so that play starts at the first block.
    call(6, 0, pc::FarPtr{0x2000, 26});
    state.ResumeTiming();
    m->clock().advance_to(m->clock().now() + static_cast<uint64_t>(kSeconds * pc::kPitHz));
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpeechMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

struct OplWrite {
  uint64_t frame;
  uint8_t reg, value;
};

// The writes the program makes to the FM chip while it plays the demo set, at 44.1 kHz frames.
const std::vector<OplWrite>& demo_music() {
  // Recorded once per process, on first use, so that both render loops replay the same writes.
  static const std::vector<OplWrite> writes = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zolk-bench-demo-" + std::to_string(::getpid()));
    media::write_demo_media(dir);
    host::HeadlessOptions o;
    o.machine.game_dir = dir;
    std::vector<OplWrite> w;
    o.attach = [&w](pc::Machine& m) {
      m.device<pc::OplChip>().set_write_listener([&w, &m](uint8_t index, uint8_t value) {
        // Stamps each write with its output frame instead of its clock time, in the order made, so
        // frame numbers never go down; the replay relies on that.
        w.push_back({pc::Mixer::frames_before(m.clock().now(), 44100), index, value});
      });
    };
    host::run_headless(o);
    std::filesystem::remove_all(dir);
    return w;
  }();
  return writes;
}

// The whole of the demo's music (its writes, each at its frame) rendered through the FM core,
// reported per second of music.
void demo_music_through_core(benchmark::State& state, void (*render)(OplCore*, int16_t*, uint32_t)) {
  // Fetched before the timed loop, since the first call runs the whole demo.
  const std::vector<OplWrite>& writes = demo_music();
  if (writes.empty()) {
    state.SkipWithError("the demo wrote nothing to the FM chip");
    return;
  }
  std::vector<int16_t> buf(2 * 4096);
  for (auto _ : state) {
    // A new core for each pass, so that no notes or envelopes carry over from the one before.
    OplCore* core = opl_core_create(44100);
    uint64_t frame = 0;
    for (const OplWrite& w : writes) {
      // Renders up to the write's frame before applying it. A gap of 9000 frames goes in pieces of
      // 4096, 4096 and 808, as the buffer holds 4096 stereo frames; writes on the same frame
      // follow one another with nothing rendered between.
      while (frame < w.frame) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(4096, w.frame - frame));
        render(core, buf.data(), n);
        frame += n;
      }
      opl_core_write(core, w.reg, w.value);
    }
    benchmark::DoNotOptimize(buf.data());
    opl_core_destroy(core);
  }
  // Rendering stops at the last write, so its frame number is the music's length.
  const double seconds = static_cast<double>(writes.back().frame) / 44100.0;
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["music_s"] = seconds;
}
void BM_DemoMusicNukedLoop(benchmark::State& state) { demo_music_through_core(state, opl_core_render_stock); }
void BM_DemoMusicOurLoop(benchmark::State& state) { demo_music_through_core(state, opl_core_render); }
BENCHMARK(BM_DemoMusicNukedLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoMusicOurLoop)->Unit(benchmark::kMillisecond);

}  // namespace
