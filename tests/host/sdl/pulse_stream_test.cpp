#if ZOLK_HAVE_PULSE
#include "host/sdl/pulse_stream.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/audio_output.h"

extern char** environ;

namespace host::sdl {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRateHz = 44100;

double ms_of(int64_t frames) { return static_cast<double>(frames) * 1000.0 / kRateHz; }

// A PulseAudio daemon of its own with a null sink (it plays by the clock), reached through
// PULSE_SERVER; the tests are skipped without the pulseaudio program.
class PulseStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/zolk-pulse-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_template));
    dir_ = dir_template;
    const std::string socket = dir_ + "/native";
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--log-target=file:" + dir_ + "/log",
                                     "-L",
                                     "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                     "-L",
                                     "module-null-sink sink_name=null"};
    std::vector<std::string> env = {"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_, "PULSE_RUNTIME_PATH=" + dir_};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawnp(&daemon_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      daemon_ = 0;
      GTEST_SKIP() << "no pulseaudio program";
    }
    struct stat st {};
    for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i) {
      int status = 0;
      if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
        daemon_ = 0;
        GTEST_SKIP() << "pulseaudio did not start (see " << dir_ << "/log)";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(stat(socket.c_str(), &st), 0) << "no socket from pulseaudio";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  }

  void TearDown() override {
    unsetenv("PULSE_SERVER");
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Writes `ms` of silence; returns the frames written.
  static uint32_t write_ms(PulseStream& stream, uint32_t ms) {
    const uint32_t frames = kRateHz * ms / 1000;
    std::vector<int16_t> silence(size_t{frames} * 2, 0);
    EXPECT_TRUE(stream.write(silence.data(), frames));
    return frames;
  }

  struct Sample {
    Clock::time_point at;
    double span_ms;
    int64_t frames;
  };
  static Sample sample(const PulseStream& stream) {
    const auto before = Clock::now();
    const int64_t frames = stream.queued_frames();
    const auto after = Clock::now();
    return {before + (after - before) / 2, std::chrono::duration<double, std::milli>(after - before).count(),
            frames};
  }

  // Asks for the fill every few milliseconds for `ms` (the way the window asks every retrace).
  static void watch_for(const PulseStream& stream, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      stream.queued_frames();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  pid_t daemon_ = 0;
  std::string dir_;
};

TEST_F(PulseStreamTest, TheFillIsWhatWasWrittenLessWhatTheServerPlayedSince) {
  std::string error;
  auto stream = PulseStream::open(kRateHz, &error);
  ASSERT_TRUE(stream) << error;
  const int64_t written = write_ms(*stream, 400);
  // A fresh null sink reads a new stream only when its idle block (up to two seconds) is over.
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  while (!stream->started() && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(stream->started());
  watch_for(*stream, 30);

  // What was written, the sink's buffer included, and no more: the server's own figure, with
  // the time since it was taken played on.
  const Sample s0 = sample(*stream);
  const int64_t q0 = s0.frames;
  EXPECT_GT(q0, 0);
  EXPECT_LE(ms_of(q0), ms_of(written) + PulseStream::kSinkLatencyMs + 1.0);
  // It goes down with the clock.
  watch_for(*stream, 150);
  const Sample s1 = sample(*stream);
  const int64_t q1 = s1.frames;
  // Each reading is placed midway in the time it took (a busy machine may stop the test there).
  const double elapsed_ms = std::chrono::duration<double, std::milli>(s1.at - s0.at).count();
  EXPECT_NEAR(ms_of(q0 - q1), elapsed_ms, 8.0 + s0.span_ms + s1.span_ms)
      << "fill " << ms_of(q0) << " ms, then " << ms_of(q1) << " ms";
  EXPECT_EQ(stream->underflows(), 0u);

  // Played to the end: the server counts running dry, and the fill is nothing.
  watch_for(*stream, static_cast<int>(ms_of(q1)) + 100);
  EXPECT_GE(stream->underflows(), 1u);
  EXPECT_EQ(stream->queued_frames(), 0u);

  // Written again after running dry: within a few retraces the fill is the new chunk less what
  // played of it since (the sink may hold up to its latency more), neither nothing nor the
  // time it stood dry taken off.
  const auto t2 = Clock::now();
  const int64_t again = write_ms(*stream, 200);
  watch_for(*stream, 60);
  const Sample s2 = sample(*stream);
  const double since_ms = std::chrono::duration<double, std::milli>(s2.at - t2).count();
  EXPECT_GT(ms_of(s2.frames), ms_of(again) - since_ms - 8.0 - s2.span_ms);
  EXPECT_LT(ms_of(s2.frames), ms_of(again) - since_ms + PulseStream::kSinkLatencyMs + 8.0 + s2.span_ms);
}

TEST_F(PulseStreamTest, AStreamPlayingIsKeptAtTheCushionUntilTheFirstSamples) {
  std::string error;
  SDL_setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  auto audio = AudioOutput::open(kRateHz, &error);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(audio) << error;
  ASSERT_STREQ(audio->path_name(), "PulseAudio");
  ASSERT_TRUE(audio->wait_until_playing(std::chrono::seconds(5)));
  // The program's start (a full-screen window's first frame) may outlast the silence the stream
  // started on: once it plays, the queue holds the whole cushion, and again when asked before
  // the first samples.
  // A loaded machine reads the level a few milliseconds after the server took from it: the
  // margin is half the 25 ms that a stream left unfed would have lost.
  const double cushion_ms = ms_of(audio->levels().target_frames);
  constexpr double kMarginMs = 12.5;
  EXPECT_GT(ms_of(audio->queued_frames()), cushion_ms - kMarginMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  audio->keep_fed();
  EXPECT_GT(ms_of(audio->queued_frames()), cushion_ms - kMarginMs);
  EXPECT_EQ(audio->server_underflows(), 0u);
}

}  // namespace
}  // namespace host::sdl
#endif
