// zolktool run --stems on the demo: nine FM channels, the speech and the mix, all as long as
// the mix; the channels and the speech add up to the mix within rounding; the song's voices
// each sound in their own file, and the speech only while the intro speaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/demo_media.h"
#include "support/command.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::vector<int16_t> wav_samples(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  auto le32 = [&](size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  std::vector<int16_t> out;
  for (size_t at = 12; at + 8 <= b.size(); at += 8 + le32(at + 4)) {
    if (std::memcmp(&b[at], "data", 4) != 0) continue;
    out.resize(std::min<size_t>(le32(at + 4), b.size() - at - 8) / 2);
    std::memcpy(out.data(), &b[at + 8], out.size() * 2);
    break;
  }
  return out;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST(Stems, TheChannelsAndTheSpeechAddUpToTheMix) {
  TempDir dir;
  media::write_demo_media(dir.path() / "demo");
  const auto r = testing_support::run_command(
      std::string(ZOLKTOOL) + " run '" + (dir.path() / "demo").string() + "' --stems '" +
      (dir.path() / "stems").string() + "' --wav '" + (dir.path() / "run.wav").string() + "'");
  ASSERT_EQ(r.code, 0) << r.out;
  const auto mix = wav_samples(dir.path() / "stems" / "mix.wav");
  EXPECT_EQ(mix, wav_samples(dir.path() / "run.wav")) << "the mix is the run's --wav";
  const auto speech = wav_samples(dir.path() / "stems" / "speech.wav");
  ASSERT_EQ(speech.size(), mix.size());
  std::vector<std::vector<int16_t>> channels;
  int sounding = 0;
  for (int c = 1; c <= 9; ++c) {
    channels.push_back(wav_samples(dir.path() / "stems" / ("fm-" + std::to_string(c) + ".wav")));
    ASSERT_EQ(channels.back().size(), mix.size()) << "fm-" << c;
    sounding += rms(channels.back(), 0, mix.size()) > 100;
  }
  EXPECT_GE(sounding, 4) << "channels with sound";
  size_t off = 0, clipped = 0;
  int worst = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    if (mix[i] == 32767 || mix[i] == -32768) {
      ++clipped;
      continue;
    }
    int sum = speech[i];
    for (const auto& ch : channels) sum += ch[i];
    worst = std::max(worst, std::abs(sum - mix[i]));
    off += std::abs(sum - mix[i]) > 18;
  }
  EXPECT_EQ(off, 0u) << "samples where the stems miss the mix by more than the cores' rounding; worst "
                     << worst;
  EXPECT_LT(clipped, mix.size() / 1000);
  // The intro's speech ends within its first five seconds; after that the speech file is silent.
  EXPECT_GT(rms(speech, 0, 2 * 5 * 44100), 300);
  EXPECT_LT(rms(speech, 2 * 6 * 44100, speech.size()), 1);
}

}  // namespace
