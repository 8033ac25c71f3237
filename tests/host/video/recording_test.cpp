// Recordings of headless runs of the demo set as a viewer and a browser see them: the MP4's
// streams as ffprobe reports them, a picture per retrace matching the run's own frames, the
// GIF's timing and exact pictures as giflib decodes them, and a fatal message on the text
// screen. The ffprobe/ffmpeg checks skip when those tools are absent (CI installs them).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "host/frame_image.h"
#include "host/headless/headless_run.h"
#include "host/sharp_scaler.h"
#include "host/text_rows.h"
#include "host/video/av_encoder.h"
#include "host/video/recorder.h"
#include "media/demo_media.h"
#include "support/fixture.h"
#include "support/gif_playback.h"

namespace {

// The encoders linked in: this program is not beside the build's lib/zolk/video module.
const bool kLinkedEncoders = (host::video::use_linked_encoders(host::video::open_av_encoder), true);

using testing_support::GifPlayback;
using testing_support::play_gif;
using testing_support::TempDir;
namespace fs = std::filesystem;
using host::video::VideoRecorder;

constexpr double kRetraceHz = 125875.0 / 1796.0;

bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// ffprobe's key=value lines for one stream kind ("v:0", "a:0").
std::map<std::string, std::string> probe(const fs::path& file, const std::string& stream) {
  std::map<std::string, std::string> facts;
  const std::string text =
      output_of("ffprobe -v error -count_frames -select_streams " + stream +
                " -show_entries stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,"
                "nb_read_frames,sample_rate,channels,duration,color_primaries,color_transfer,"
                "color_space -of default=noprint_wrappers=1 '" +
                file.string() + "'");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (auto eq = line.find('='); eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return facts;
}

// Pictures `indices` (0 for the first; increasing) of a video, scaled to width x height, as
// 0x00RRGGBB, from one pass of the decoder.
// `crop` (ffmpeg's crop=W:H:X:Y, or empty) is taken before scaling; with `scaled` false the
// pictures are width x height already.
std::vector<std::vector<uint32_t>> video_pictures(const fs::path& file, const std::vector<uint64_t>& indices,
                                                  int width, int height, const std::string& crop = "",
                                                  bool scaled = true) {
  std::string select;
  for (uint64_t i : indices)
    select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(i) + ")";
  const std::string scale =
      scaled ? ",scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=area" : "";
  const std::string raw = output_of("ffmpeg -v error -i '" + file.string() + "' -vf 'select=" + select +
                                    (crop.empty() ? "" : ",crop=" + crop) + scale +
                                    "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  std::vector<std::vector<uint32_t>> out;
  const size_t picture_bytes = static_cast<size_t>(width) * height * 3;
  for (size_t at = 0; at + picture_bytes <= raw.size(); at += picture_bytes) {
    std::vector<uint32_t> px;
    for (size_t i = at; i < at + picture_bytes; i += 3)
      px.push_back(uint32_t{static_cast<uint8_t>(raw[i])} << 16 |
                   uint32_t{static_cast<uint8_t>(raw[i + 1])} << 8 | static_cast<uint8_t>(raw[i + 2]));
    out.push_back(std::move(px));
  }
  return out;
}

double psnr_db(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const double d = static_cast<double>(a[i] >> shift & 0xFF) - static_cast<double>(b[i] >> shift & 0xFF);
      sum += d * d;
    }
  const double mse = sum / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The demo set, once for the suite.
const fs::path& demo_dir() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    media::write_demo_media(d->path());
    return d;
  }();
  return dir->path();
}

struct Recorded {
  host::HeadlessResult result;
  std::map<uint64_t, pc::Frame> frames;  // the frames asked for, by retrace
  uint64_t text_frames_after_graphics = 0;
};

// A run of `game` recorded into `video`, keeping the frames at the retraces in `keep` (and, with
// keep_text, the first text frame after a graphics one).
Recorded record(const fs::path& game, const fs::path& video, uint64_t max_retraces,
                const std::vector<uint64_t>& keep, bool keep_text = false,
                host::video::VideoOptions options = {}) {
  Recorded out;
  host::HeadlessOptions o;
  o.machine.game_dir = game;
  o.max_retraces = max_retraces;
  options.path = video.string();
  VideoRecorder recorder(options);
  recorder.attach(o);
  bool seen_graphics = false, kept_text = false;
  o.frame_sink = [&, to_video = o.frame_sink](const pc::Frame& f) {
    to_video(f);
    for (uint64_t k : keep)
      if (k == f.retrace) out.frames[k] = f;
    seen_graphics |= !f.text;
    out.text_frames_after_graphics += seen_graphics && f.text;
    if (keep_text && f.text && seen_graphics && !kept_text) {
      out.frames[f.retrace] = f;
      kept_text = true;
    }
  };
  out.result = host::run_headless(o);
  recorder.finish(out.result.retraces);
  return out;
}

// The frame as the window draws it, reduced to w x h by sampling each cell's centre.
std::vector<uint32_t> drawn(const pc::Frame& f) {
  host::Image image;
  host::render_frame(f, image);
  return image.pixels;
}

TEST(Mp4Recording, OnePicturePerRetraceAtTheRetraceRateWithSoundAt48kHzMatchingTheRun) {
  if (!have_tool("ffprobe") || !have_tool("ffmpeg")) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir out;
  const fs::path mp4 = out.path() / "demo.mp4";
  const std::vector<uint64_t> shots = {1, 150, 333, 560, 699};
  const Recorded run = record(demo_dir(), mp4, 700, shots);
  ASSERT_EQ(run.result.retraces, 700u);
  ASSERT_TRUE(fs::exists(mp4));

  auto v = probe(mp4, "v:0");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], "960");
  EXPECT_EQ(v["height"], "720");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_EQ(v["color_space"], "bt709");
  EXPECT_EQ(v["r_frame_rate"], "125875/1796");
  EXPECT_EQ(v["nb_read_frames"], "700");
  EXPECT_NEAR(std::stod(v["duration"]), 700 / kRetraceHz, 0.05);
  auto a = probe(mp4, "a:0");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_EQ(a["profile"], "LC");
  EXPECT_EQ(a["sample_rate"], "48000");
  EXPECT_EQ(a["channels"], "2");
  EXPECT_NEAR(std::stod(a["duration"]), 700 / kRetraceHz, 0.05);
  // The index is at the front, so playing can start before the file is loaded.
  const std::string head = output_of("head -c 64 '" + mp4.string() + "' | tr -c 'a-z' '.'");
  EXPECT_LT(head.find("moov"), head.find("mdat") == std::string::npos ? 64 : head.find("mdat")) << head;

  std::vector<uint64_t> indices;
  for (uint64_t n : shots) indices.push_back(n - 1);
  const auto pictures = video_pictures(mp4, indices, 320, 200);
  ASSERT_EQ(pictures.size(), shots.size());
  for (size_t i = 0; i < shots.size(); ++i) {
    const auto& frame = run.frames.at(shots[i]);
    ASSERT_FALSE(frame.text) << shots[i];
    EXPECT_GE(psnr_db(pictures[i], drawn(frame)), 30.0) << "retrace " << shots[i];
  }
  // Another retrace's picture would not do (the check can tell pictures apart).
  EXPECT_LT(psnr_db(pictures[1], drawn(run.frames.at(shots[3]))), 30.0);
}

// Picture k of a video at `fps` starts at k / fps; the retrace on screen then.
uint64_t retrace_at_picture(uint64_t k, int fps) {
  return k * host::kRetraceRateNum / (uint64_t{host::kRetraceRateDen} * static_cast<uint64_t>(fps)) + 1;
}

TEST(Mp4Recording, SixtyPicturesASecondIn1080pEachShowingTheRetraceOnScreenAtItsTime) {
  if (!have_tool("ffprobe") || !have_tool("ffmpeg")) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir out;
  const fs::path mp4 = out.path() / "demo60.mp4";
  const std::vector<uint64_t> pictures_checked = {0, 100, 250, 401, 599};
  std::vector<uint64_t> keep;
  for (uint64_t k : pictures_checked) keep.push_back(retrace_at_picture(k, 60));
  host::video::VideoOptions options;
  options.fps = 60;
  const auto size = host::video::parse_video_size("1080p");
  options.width = size.width;
  options.height = size.height;
  const Recorded run = record(demo_dir(), mp4, 700, keep, false, options);
  auto v = probe(mp4, "v:0");
  EXPECT_EQ(v["width"], "1920");
  EXPECT_EQ(v["height"], "1080");
  EXPECT_EQ(v["r_frame_rate"], "60/1");
  const double length_s = 700 / kRetraceHz;
  EXPECT_NEAR(std::stod(v["nb_read_frames"]), length_s * 60, 1.0);
  EXPECT_NEAR(std::stod(probe(mp4, "a:0")["duration"]), length_s, 0.05);
  // The 4:3 area: 1440 x 1080 in the middle.
  const auto pictures = video_pictures(mp4, pictures_checked, 320, 200, "1440:1080:240:0");
  ASSERT_EQ(pictures.size(), pictures_checked.size());
  for (size_t i = 0; i < pictures_checked.size(); ++i)
    EXPECT_GE(psnr_db(pictures[i], drawn(run.frames.at(keep[i]))), 30.0) << "picture " << pictures_checked[i];
  EXPECT_LT(psnr_db(pictures[1], drawn(run.frames.at(keep[3]))), 30.0);
}

TEST(Mp4Recording, BlendMixesTheRetracesOfAPictureByTheirTimeOnScreen) {
  if (!have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir out;
  const fs::path mp4 = out.path() / "blend.mp4";
  std::vector<uint64_t> keep;
  for (uint64_t r = 1; r <= 400; ++r) keep.push_back(r);
  host::video::VideoOptions options;
  options.fps = 60;
  options.mix = host::video::FrameMix::Blend;
  const Recorded run = record(demo_dir(), mp4, 400, keep, false, options);
  // Pictures spanning two retraces that differ clearly, with the second's share.
  struct Mixed {
    uint64_t k, first;
    double second_share;
  };
  std::vector<Mixed> mixed;
  for (uint64_t k = 0; k < 330 && mixed.size() < 4; ++k) {
    const uint64_t start = k * host::kRetraceRateNum, end = start + host::kRetraceRateNum;
    const uint64_t retrace_units = uint64_t{host::kRetraceRateDen} * 60;
    const uint64_t first = start / retrace_units + 1, boundary = first * retrace_units;
    if (boundary >= end) continue;
    const double share = static_cast<double>(end - boundary) / host::kRetraceRateNum;
    if (share < 0.3 || share > 0.7) continue;
    if (psnr_db(drawn(run.frames.at(first)), drawn(run.frames.at(first + 1))) > 25) continue;
    mixed.push_back({k, first, share});
  }
  ASSERT_FALSE(mixed.empty()) << "no picture between two different retraces";
  std::vector<uint64_t> indices;
  for (const auto& m : mixed) indices.push_back(m.k);
  const auto pictures = video_pictures(mp4, indices, 320, 200);
  ASSERT_EQ(pictures.size(), mixed.size());
  for (size_t i = 0; i < mixed.size(); ++i) {
    const auto a = drawn(run.frames.at(mixed[i].first)), b = drawn(run.frames.at(mixed[i].first + 1));
    std::vector<uint32_t> mix(a.size());
    for (size_t p = 0; p < a.size(); ++p)
      for (int shift : {0, 8, 16}) {
        const double v = (a[p] >> shift & 0xFF) * (1 - mixed[i].second_share) +
            (b[p] >> shift & 0xFF) * mixed[i].second_share;
        mix[p] |= static_cast<uint32_t>(std::lround(v)) << shift;
      }
    EXPECT_GE(psnr_db(pictures[i], mix), 30.0) << "picture " << mixed[i].k;
    EXPECT_GT(psnr_db(pictures[i], mix), psnr_db(pictures[i], a)) << "picture " << mixed[i].k;
    EXPECT_GT(psnr_db(pictures[i], mix), psnr_db(pictures[i], b)) << "picture " << mixed[i].k;
  }
}

TEST(MkvRecording, TheMasterDecodesToExactlyThePicturesGivenWithFlacSound) {
  if (!have_tool("ffprobe") || !have_tool("ffmpeg")) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir out;
  const fs::path mkv = out.path() / "master.mkv";
  const std::vector<uint64_t> shots = {1, 150, 333, 299};
  const Recorded run = record(demo_dir(), mkv, 340, shots);
  auto v = probe(mkv, "v:0");
  EXPECT_EQ(v["codec_name"], "ffv1");
  EXPECT_EQ(v["nb_read_frames"], "340");
  auto a = probe(mkv, "a:0");
  EXPECT_EQ(a["codec_name"], "flac");
  EXPECT_EQ(a["sample_rate"], "48000");
  std::vector<uint64_t> indices = {0, 149, 298, 332};
  const auto pictures = video_pictures(mkv, indices, 960, 720, "", false);
  ASSERT_EQ(pictures.size(), indices.size());
  for (size_t i = 0; i < indices.size(); ++i) {
    host::Image source;
    host::render_frame(run.frames.at(indices[i] + 1), source);
    std::vector<uint32_t> expected(960 * 720);
    host::SharpScaler().scale(source, 960, 720, expected.data(), 960);
    ASSERT_EQ(pictures[i].size(), expected.size());
    size_t differ = 0, first = 0;
    for (size_t p = 0; p < expected.size(); ++p)
      if (pictures[i][p] != expected[p] && differ++ == 0) first = p;
    EXPECT_EQ(differ, 0u) << "retrace " << indices[i] + 1 << ", first at " << first % 960 << ","
                          << first / 960 << ": " << std::hex << pictures[i][first] << " for "
                          << expected[first];
  }
}

// The canvas shown at `cs` centiseconds, reduced to 320 x 200 (or 640 x 400 for text) by
// taking the pixel at each source pixel's centre.
std::vector<uint32_t> gif_at(const GifPlayback& g, int64_t cs, int w, int h) {
  const std::vector<uint32_t>* shown = nullptr;
  for (const auto& [start, canvas] : g.pictures)
    if (start <= cs) shown = &canvas;
  std::vector<uint32_t> px;
  if (!shown) return px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.push_back((*shown)[static_cast<size_t>((2 * y + 1) * g.height / (2 * h)) * g.width +
                            (2 * x + 1) * g.width / (2 * w)]);
  return px;
}

TEST(GifRecording, EverySecondRetraceWithExactPicturesAndTheRunsLength) {
  TempDir out;
  const fs::path gif = out.path() / "demo.gif";
  const std::vector<uint64_t> shots = {1, 151, 333, 561, 699};
  const Recorded run = record(demo_dir(), gif, 700, shots);
  const GifPlayback g = play_gif(gif);
  ASSERT_EQ(g.width, 640);
  ASSERT_EQ(g.height, 480);
  EXPECT_TRUE(g.loops_forever);
  EXPECT_NEAR(static_cast<double>(g.total_cs) / 100, 700 / kRetraceHz, 0.05);
  // Fewer images than kept retraces: a picture that did not change is not stored again.
  EXPECT_LE(g.pictures.size(), 350u);
  for (uint64_t n : shots) {
    // Retrace n is shown from (n - 1) / rate; a moment later the same picture is still shown.
    const auto at_cs = static_cast<int64_t>(std::llround(static_cast<double>(n - 1) / kRetraceHz * 100)) + 1;
    EXPECT_EQ(gif_at(g, at_cs, 320, 200), drawn(run.frames.at(n))) << "retrace " << n;
  }
}

TEST(Recording, AMissingFileShowsTheGermanMessageOnTheTextScreenAndEndsWithCode3) {
  TempDir game;
  // The second animation is left out: the program fails after the first.
  const std::string missing = "introgra/v2intro2.ani";
  for (const auto& f : media::demo_media_files())
    if (f.path != missing) game.write(f.path, f.data);
  game.write("ZOLKVAR.DAT", media::demo_zolkvar());
  TempDir out;
  const Recorded gif_run = record(game.path(), out.path() / "fatal.gif", 0, {}, true);
  EXPECT_EQ(gif_run.result.exit_code, 3);
  ASSERT_EQ(gif_run.frames.size(), 1u) << "no text screen after the pictures";
  const auto& [at, text] = *gif_run.frames.begin();
  const std::vector<std::string> rows = host::text_rows(text.cells.data());
  bool message = false;
  for (const auto& r : rows) message |= r.find(missing + ": Datei nicht gefunden") != std::string::npos;
  EXPECT_TRUE(message);
  // The message waits for a key; a recording answers it after 3 s, so it can be read.
  EXPECT_GE(gif_run.text_frames_after_graphics, host::video::kKeyWaitRetraces);
  // Both kinds show the text screen as the window draws it.
  const GifPlayback g = play_gif(out.path() / "fatal.gif");
  const uint64_t odd = at % 2 ? at : at + 1;  // the GIF keeps odd retraces
  const auto at_cs = static_cast<int64_t>(std::llround(static_cast<double>(odd - 1) / kRetraceHz * 100)) + 1;
  host::Image expected;
  pc::Frame shown = text;
  shown.retrace = odd;
  host::render_frame(shown, expected);
  EXPECT_EQ(gif_at(g, at_cs, 640, 400), expected.pixels);
  if (!have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const Recorded mp4_run = record(game.path(), out.path() / "fatal.mp4", 0, {}, true);
  EXPECT_EQ(mp4_run.result.exit_code, 3);
  const auto pictures = video_pictures(out.path() / "fatal.mp4", {at - 1}, 640, 400);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_GE(psnr_db(pictures[0], drawn(text)), 30.0);
}

}  // namespace
