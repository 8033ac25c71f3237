// The streaming WAV writer: a complete RIFF file whatever the chunks, a clean split into the
// next file before one would pass its size limit, and nothing left under the name on failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/wav_writer.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// The samples of a WAV file after checking that its header describes them.
std::vector<int16_t> samples_of(const fs::path& p, uint32_t rate_hz) {
  const std::vector<uint8_t> b = file_bytes(p);
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return {};
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(u32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(b, 24), rate_hz);
  EXPECT_EQ(u32(b, 28), rate_hz * 4);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(b, 40), b.size() - 44);
  std::vector<int16_t> s;
  for (size_t i = 44; i + 1 < b.size(); i += 2) s.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
  return s;
}

TEST(WavWriter, StreamsChunksIntoFilesThatSplitBeforeTheirLimit) {
  TempDir dir;
  std::vector<int16_t> sent;
  for (int i = 0; i < 2 * 250; ++i) sent.push_back(static_cast<int16_t>(i * 131 - 32768));
  for (uint64_t limit : {uint64_t{1} << 20, uint64_t{400}, uint64_t{402}}) {
    const fs::path out = dir.path() / "rec.wav";
    media::WavWriter w(out.string(), 48000, limit);
    // Chunks of uneven sizes, one across a file boundary.
    for (size_t at = 0, n = 1; at < sent.size() / 2; at += n, n = n * 3 % 97 + 1)
      w.append(&sent[at * 2], std::min(n, sent.size() / 2 - at));
    const size_t frames_per_file = static_cast<size_t>(limit / 4);
    const size_t expected_files = (250 + frames_per_file - 1) / frames_per_file;
    // A full file is put in place as soon as the next begins; the last one only at the end.
    EXPECT_FALSE(fs::exists(media::wav_part_path(out.string(), expected_files)));
    w.finish();
    ASSERT_EQ(w.files().size(), expected_files) << limit;
    std::vector<int16_t> got;
    for (size_t i = 0; i < w.files().size(); ++i) {
      EXPECT_EQ(w.files()[i], media::wav_part_path(out.string(), i + 1));
      auto part = samples_of(w.files()[i], 48000);
      if (i + 1 < w.files().size()) {
        EXPECT_EQ(part.size(), frames_per_file * 2);
      }
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, sent) << limit;
    EXPECT_EQ(w.frames_written(), 250u);
    for (const auto& f : w.files()) fs::remove(f);
  }
  EXPECT_EQ(media::wav_part_path("a/rec.wav", 3), "a/rec-3.wav");
}

TEST(WavWriter, RefusesAnOutputItCannotCreateAndLeavesNothingWhenAbandoned) {
  TempDir dir;
  EXPECT_THROW(media::WavWriter((dir.path() / "no/such/dir/x.wav").string(), 44100), media::FileError);
  {
    media::WavWriter w((dir.path() / "x.wav").string(), 44100);
    const int16_t s[2] = {1, 2};
    w.append(s, 1);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
