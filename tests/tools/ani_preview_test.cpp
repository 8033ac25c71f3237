// ani preview against the run: the preview of the demo's first animation with --cycle shows,
// retrace by retrace, what a run of the program shows in that animation's rows (the speech
// left out: no sound card), colour cycling and fades included; the GIF shows the same pictures
// in the same order.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/headless/headless_run.h"
#include "host/indexed_frame.h"
#include "media/demo_media.h"
#include "support/command.h"
#include "support/fixture.h"
#include "support/gif_playback.h"

namespace fs = std::filesystem;

namespace {

using Picture = std::vector<uint32_t>;  // 320 x rows, 0x00RRGGBB

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The APNG's pictures, one per retrace it is shown (from its fcTL delays of n x 500/35043 s).
std::vector<Picture> apng_retraces(const fs::path& file, uint32_t& width, uint32_t& height) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  std::vector<Picture> out;
  uint32_t retraces = 0;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(b, at);
    const std::string type(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 8);
    const size_t data = at + 8;
    if (type == "IHDR") {
      width = be32(b, data);
      height = be32(b, data + 4);
    } else if (type == "fcTL") {
      const uint32_t num = uint32_t{b[data + 20]} << 8 | b[data + 21],
                     den = uint32_t{b[data + 22]} << 8 | b[data + 23];
      EXPECT_EQ(den, 35043u);
      retraces = num / 500;
    } else if (type == "IDAT" || type == "fdAT") {
      const size_t skip = type == "fdAT" ? 4 : 0;
      std::vector<uint8_t> raw(static_cast<size_t>(height) * (1 + 3 * width));
      uLongf size = static_cast<uLongf>(raw.size());
      EXPECT_EQ(uncompress(raw.data(), &size, b.data() + data + skip, n - skip), Z_OK);
      Picture pic;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* p = &raw[y * (1 + 3 * width) + 1 + 3 * x];
          pic.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
      out.insert(out.end(), retraces, pic);
    }
    at += 12 + n;
  }
  return out;
}

TEST(AniPreview, CyclingPreviewEqualsTheRunRetraceByRetrace) {
  testing_support::TempDir dir;
  media::write_demo_media(dir.path() / "game");
  const fs::path ani = dir.path() / "game/introgra/v2intro1.ani";
  for (const char* out : {"p.png", "p.gif"}) {
    const auto r = testing_support::run_command(std::string(ZOLKTOOL) + " ani preview " + ani.string() + " " +
                                                (dir.path() / out).string() + " --cycle");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  uint32_t width = 0, height = 0;
  const std::vector<Picture> preview = apng_retraces(dir.path() / "p.png", width, height);
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 112u);
  ASSERT_EQ(preview.size(), 224u + 210 + 6 * 24 + 32);  // fade-in, tail, 24 frames, fade-out

  // The run without a sound card: the speech takes no time, so the first animation's part
  // of the intro is its first retraces.
  host::HeadlessOptions o;
  o.machine.game_dir = dir.path() / "game";
  o.machine.sound_blaster = false;
  o.machine.synthesize_audio = false;
  o.max_retraces = preview.size();
  std::vector<Picture> run;
  host::FrameIndexer indexer;
  host::IndexedFrame f;
  o.frame_sink_every = 1;
  o.frame_sink = [&](const pc::Frame& frame) {
    indexer.index(frame, f);
    Picture pic(320 * 112);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = f.rgb[f.index[32 * 320 + i]];
    run.push_back(pic);
  };
  host::run_headless(o);
  ASSERT_EQ(run.size(), preview.size());
  size_t differing = 0, first = 0;
  for (size_t r = 0; r < run.size(); ++r)
    if (run[r] != preview[r] && !differing++) first = r + 1;
  EXPECT_EQ(differing, 0u) << "first at retrace " << first;

  // The GIF: the same pictures in the same order, each as long within a centisecond.
  const testing_support::GifPlayback gif = testing_support::play_gif(dir.path() / "p.gif");
  std::vector<std::pair<Picture, size_t>> changes;  // picture, retraces
  for (const Picture& p : run)
    if (!changes.empty() && changes.back().first == p) ++changes.back().second;
    else changes.push_back({p, 1});
  ASSERT_EQ(gif.pictures.size(), changes.size());
  int64_t at = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_TRUE(gif.pictures[i].second == changes[i].first) << "picture " << i;
    EXPECT_NEAR(static_cast<double>(gif.pictures[i].first), static_cast<double>(at) * 100 / 70.086, 1.0);
    at += static_cast<int64_t>(changes[i].second);
  }
}

}  // namespace
