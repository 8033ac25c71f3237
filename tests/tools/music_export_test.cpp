// zolktool run --vgm and --dro on the demo: both files parse by their formats (header, lengths,
// every command, the total time equal to the run's), the VGM rendered by our own FM core gives
// the run's --wav sample for sample wherever the speech is silent, and Debian's adplay plays
// both with the loudness envelope of the --wav (skipped without adplay).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/retrace_rate.h"
#include "media/demo_media.h"
#include "pc/opl_core.h"
#include "support/command.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The samples of a 16-bit stereo WAV (interleaved).
std::vector<int16_t> wav_samples(const fs::path& p) {
  const auto b = slurp(p);
  std::vector<int16_t> out;
  for (size_t at = 12; at + 8 <= b.size(); at += 8 + le32(b, at + 4)) {
    if (std::memcmp(&b[at], "data", 4) != 0) continue;
    const size_t n = std::min<size_t>(le32(b, at + 4), b.size() - at - 8) / 2;
    out.resize(n);
    std::memcpy(out.data(), &b[at + 8], n * 2);
    break;
  }
  return out;
}

// The loudness of each 10 ms (441 frames) from `first_s` on: RMS of the mono mix.
std::vector<double> envelope(const std::vector<int16_t>& s, double first_s) {
  std::vector<double> out;
  for (size_t f = static_cast<size_t>(first_s * 44100); (f + 441) * 2 <= s.size(); f += 441) {
    double sum = 0;
    for (size_t i = f; i < f + 441; ++i) {
      const double m = (s[2 * i] + s[2 * i + 1]) / 2.0;
      sum += m * m;
    }
    out.push_back(std::sqrt(sum / 441));
  }
  return out;
}

double correlation(const std::vector<double>& a, size_t a0, const std::vector<double>& b, size_t b0,
                   size_t n) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[a0 + i], mb += b[b0 + i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double c = 0, va = 0, vb = 0;
  for (size_t i = 0; i < n; ++i) {
    c += (a[a0 + i] - ma) * (b[b0 + i] - mb);
    va += (a[a0 + i] - ma) * (a[a0 + i] - ma);
    vb += (b[b0 + i] - mb) * (b[b0 + i] - mb);
  }
  return c / std::sqrt(va * vb);
}

struct Exported {
  TempDir dir;
  uint64_t retraces = 0;
  std::vector<uint8_t> vgm, dro;
  std::vector<int16_t> wav;
};

const Exported& exported() {
  static Exported* e = [] {
    auto* x = new Exported;
    media::write_demo_media(x->dir.path() / "demo");
    const auto r = testing_support::run_command(
        std::string(ZOLKTOOL) + " run '" + (x->dir.path() / "demo").string() + "' --vgm '" +
        (x->dir.path() / "m.vgm").string() + "' --dro '" + (x->dir.path() / "m.dro").string() + "' --wav '" +
        (x->dir.path() / "m.wav").string() + "' --summary '" + (x->dir.path() / "s.json").string() + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    const auto summary = slurp(x->dir.path() / "s.json");
    const std::string text(summary.begin(), summary.end());
    const auto at = text.find("\"retraces\": ");
    if (at != std::string::npos) x->retraces = std::stoull(text.substr(at + 12));
    x->vgm = slurp(x->dir.path() / "m.vgm");
    x->dro = slurp(x->dir.path() / "m.dro");
    x->wav = wav_samples(x->dir.path() / "m.wav");
    return x;
  }();
  return *e;
}

// The run's length in 44 100 Hz samples, and one retrace's.
uint64_t run_samples(uint64_t retraces) {
  return (retraces * host::kRetraceRateDen * 44100 + host::kRetraceRateNum - 1) / host::kRetraceRateNum;
}
constexpr uint64_t kRetraceSamples = 44100 * host::kRetraceRateDen / host::kRetraceRateNum + 1;

// The VGM's commands rendered by our core at 44 100 Hz; the sum of its waits in `waited`.
std::vector<int16_t> render_vgm(const std::vector<uint8_t>& v, uint64_t& waited) {
  OplCore* core = opl_core_create(44100);
  std::vector<int16_t> out;
  auto render = [&](uint32_t n) {
    const size_t at = out.size();
    out.resize(at + 2 * size_t{n});
    opl_core_render(core, out.data() + at, n);
    waited += n;
  };
  waited = 0;
  size_t p = 0x34 + le32(v, 0x34);
  bool ended = false;
  while (p < v.size() && !ended) {
    const uint8_t cmd = v[p++];
    if (cmd == 0x5A) {
      opl_core_write(core, v[p], v[p + 1]);
      p += 2;
    } else if (cmd == 0x61) {
      render(le16(v, p));
      p += 2;
    } else if (cmd == 0x62 || cmd == 0x63) {
      render(cmd == 0x62 ? 735 : 882);
    } else if ((cmd & 0xF0) == 0x70) {
      render((cmd & 0x0F) + 1u);
    } else if (cmd == 0x66) {
      ended = true;
    } else {
      ADD_FAILURE() << "command " << int{cmd} << " at " << p - 1;
      break;
    }
  }
  EXPECT_TRUE(ended) << "no end of data (66h)";
  EXPECT_EQ(v.size() - p, v.size() - (0x14 + le32(v, 0x14))) << "the GD3 tag does not follow the data";
  opl_core_destroy(core);
  return out;
}

TEST(MusicExport, TheVgmParsesAndOurCoreRenderingItGivesTheRunsSoundSampleForSample) {
  const Exported& e = exported();
  ASSERT_GT(e.retraces, 4000u);
  const auto& v = e.vgm;
  ASSERT_GE(v.size(), 0x80u);
  EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "Vgm ");
  EXPECT_EQ(le32(v, 0x04), v.size() - 4);
  EXPECT_EQ(le32(v, 0x08), 0x151u);
  EXPECT_EQ(le32(v, 0x50), 3579545u) << "YM3812 clock";
  EXPECT_EQ(le32(v, 0x5C), 0u) << "an OPL2 program's file has no YMF262";
  const uint32_t total = le32(v, 0x18);
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(run_samples(e.retraces)),
              static_cast<double>(kRetraceSamples));
  const size_t gd3 = 0x14 + le32(v, 0x14);
  ASSERT_LT(gd3 + 12, v.size());
  EXPECT_EQ(std::string(v.begin() + gd3, v.begin() + gd3 + 4), "Gd3 ");
  EXPECT_EQ(le32(v, gd3 + 4), 0x100u);
  EXPECT_EQ(gd3 + 12 + le32(v, gd3 + 8), v.size());

  uint64_t waited = 0;
  const std::vector<int16_t> ours = render_vgm(v, waited);
  EXPECT_EQ(waited, total);
  // The --wav holds the speech as well; from its end on (the first seconds) the two are equal.
  ASSERT_NEAR(static_cast<double>(e.wav.size() / 2), static_cast<double>(total),
              static_cast<double>(kRetraceSamples));
  size_t last_differing = 0, differing = 0;
  for (size_t i = 0; i < std::min(ours.size(), e.wav.size()); ++i)
    if (ours[i] != e.wav[i]) last_differing = i / 2, ++differing;
  EXPECT_LT(last_differing, 6u * 44100) << differing << " samples differ";
  EXPECT_GT(total - last_differing, 60u * 44100);
}

TEST(MusicExport, TheDroParsesWithItsPairsAndLength) {
  const Exported& e = exported();
  const auto& d = e.dro;
  ASSERT_GE(d.size(), 0x1Au);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 8), "DBRAWOPL");
  EXPECT_EQ(le16(d, 0x08), 2);
  EXPECT_EQ(le16(d, 0x0A), 0);
  EXPECT_EQ(d[0x14], 0) << "OPL2";
  EXPECT_EQ(d[0x15], 0);
  EXPECT_EQ(d[0x16], 0);
  const uint8_t short_delay = d[0x17], long_delay = d[0x18], codemap = d[0x19];
  const size_t data = 0x1A + size_t{codemap};
  ASSERT_EQ((d.size() - data) % 2, 0u);
  EXPECT_EQ(le32(d, 0x0C), (d.size() - data) / 2) << "pairs";
  uint64_t ms = 0;
  for (size_t p = data; p + 1 < d.size(); p += 2) {
    if (d[p] == short_delay) ms += d[p + 1] + 1u;
    else if (d[p] == long_delay) ms += (d[p + 1] + 1u) * 256;
    else EXPECT_LT(d[p] & 0x7F, codemap) << "a code outside the code map at " << p;
  }
  EXPECT_EQ(ms, le32(d, 0x10));
  EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(run_samples(e.retraces)) / 44.1, 1000.0 / 70);
}

TEST(MusicExport, AdplayPlaysBothWithTheLoudnessOfTheRunsSound) {
  if (std::system("command -v adplay >/dev/null 2>&1") != 0) GTEST_SKIP() << "adplay not installed";
  const Exported& e = exported();
  const std::vector<double> ours = envelope(e.wav, 6.0);
  for (const char* name : {"m.vgm", "m.dro"}) {
    const fs::path in = e.dir.path() / name, out = e.dir.path() / (std::string(name) + ".wav");
    const auto r = testing_support::run_command("adplay -O disk -e nuked -o -f 44100 --16bit --stereo -d '" +
                                                out.string() + "' '" + in.string() + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<double> theirs = envelope(wav_samples(out), 6.0);
    ASSERT_GT(theirs.size(), ours.size() - 100) << name << " played short";
    // adplay's player rounds each wait to its own update steps and runs ahead of the file's
    // time by up to about 0.1 s over the song, so each ten seconds are compared at their best
    // offset within 0.2 s (best correlations seen: 0.87 .. 0.97).
    for (size_t from = 20; from + 1000 + 20 <= std::min(ours.size(), theirs.size()); from += 1000) {
      double best = -1;
      for (size_t at = from - 20; at <= from + 20; ++at)
        best = std::max(best, correlation(ours, at, theirs, from, 1000));
      EXPECT_GT(best, 0.85) << name << " at " << 6 + from / 100 << " s";
    }
    double level_ours = 0, level_theirs = 0;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
      level_ours += ours[i], level_theirs += theirs[i];
    EXPECT_NEAR(20 * std::log10(level_theirs / level_ours), 0.0, 1.5) << name << ": loudness in dB";
  }
}

}  // namespace
