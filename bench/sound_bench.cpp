// The cost of sound: one minute of FM music on all nine voices rendered by the FX driver and
// the Nuked OPL3 core, and one minute of speech through the Sound Blaster, each reported as
// CPU time per second of sound (cpu_per_audio_second; 1 would be exactly real time).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "media/cmf_writer.h"
#include "media/voc_writer.h"
#include "pc/ct_voice.h"
#include "pc/machine.h"
#include "pc/mixer.h"

namespace {

constexpr double kSeconds = 60;

// Nine voices, a new note on each every quarter second, for a minute.
std::vector<uint8_t> busy_song() {
  media::CmfSong s;
  s.ticks_per_second = 96;
  for (int i = 0; i < 9; ++i) {
    media::FmInstrument ins;
    ins.mod_characteristic = static_cast<uint8_t>(0x21 + i % 4);
    ins.feedback_connection = static_cast<uint8_t>(0x06 + (i & 1));
    s.instruments.push_back(ins);
    s.programs.push_back({0, static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  }
  for (uint32_t t = 0; t < 60 * 4; ++t)
    for (uint8_t ch = 0; ch < 9; ++ch)
      s.notes.push_back({t * 24, 20, ch, static_cast<uint8_t>(48 + (t * 5 + ch * 7) % 36), 100});
  return media::write_cmf(s);
}

std::filesystem::path game_dir() {
  const auto dir = std::filesystem::temp_directory_path() / ("zolk-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> song = busy_song();
  std::ofstream(dir / "SONG.CMF", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  return dir;
}

pc::Regs fx(pc::Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  return m.int86(0x64, pc::Regs{.ax = ax, .bx = bx, .cx = cx});
}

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
    const uint16_t seg = m->int86(0x21, pc::Regs{.ax = 0x4800, .bx = 0x100}).ax;
    m->memory().write_cstr(pc::FarPtr{seg, 0}, "SONG.CMF");
    const uint16_t n = fx(*m, 0x14, seg, 0).bx;
    for (uint16_t i = 0; i < n; ++i) fx(*m, 0x10, i, static_cast<uint16_t>(seg + 0x10 + 2 * i));
    fx(*m, 0x00, seg, 0);
    m->out8(0x40, 0xDC);
    m->out8(0x40, 0xDC);
    fx(*m, 0x01);
    fx(*m, 0x04);
    state.ResumeTiming();
    m->clock().advance_to(m->clock().now() + static_cast<uint64_t>(kSeconds * pc::kPitHz));
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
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

}  // namespace
