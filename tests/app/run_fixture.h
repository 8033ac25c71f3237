// Whole runs of the program on the synthetic media, and the run's timeline in retraces as the
// program's timings give it for those media.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "media/test_media.h"
#include "support/fixture.h"
#include "support/scenario.h"

namespace testing_support {

// The media of a recipe, built once per test process.
inline const std::vector<media::PackSource::File>& cached_media(const media::TestMediaSpec& s) {
  using Key = std::tuple<int, int, int, int, int, int, uint32_t, uint32_t, bool>;
  static std::map<Key, std::vector<media::PackSource::File>> cache;
  Key key{s.intro1_frames,   s.intro2_frames,  s.intro3_frames,  s.intro5_frames, s.corner_frames,
          s.backdrop_frames, s.speech_samples, s.speech_rate_hz, s.with_song};
  auto it = cache.find(key);
  if (it == cache.end()) {
    media::TestMediaSpec plain = s;
    plain.config = {};
    it = cache.emplace(key, media::build_test_media(plain)).first;
  }
  return it->second;
}

// Retraces of an uninterrupted run, from the program's timings.
struct Timeline {
  explicit Timeline(const media::TestMediaSpec& s, uint64_t speech_loop = 0) {
    uint64_t paced = 0;
    for (int k = 1; k <= s.intro3_frames; ++k) paced += (k >= 32 && k <= 39) ? 8 : 4;
    fade_in_end = 224;
    tail_start = fade_in_end + speech_loop;  // retraces before the tail's first one
    intro1_start = tail_start + 210;
    intro2_start = intro1_start + 6u * s.intro1_frames + 32;
    intro3_start = intro2_start + 7u * s.intro2_frames + 32;
    intro5_start = intro3_start + paced + 32;
    intro_end = intro5_start + 32 + 10u * s.intro5_frames;
    credits_retraces = 32 + 32 + 7 * (3u * s.corner_frames + zoom_retraces) + 32;
  }
  // show_picture waits for a retrace to be in progress: the one the intro last waited for has
  // ended by the time the picture is decoded, so each showing begins one retrace later.
  static constexpr uint64_t kPictureWait = 1;
  static constexpr uint64_t zoom_retraces = 1 + 35 + 245;
  static constexpr uint64_t kTitleLimit = 770;

  // The retrace that frame f (1-based) of a showing entered at retrace `entry` waits for.
  static uint64_t title_frame(uint64_t entry, uint64_t f) { return entry + kPictureWait + f; }
  uint64_t end_uninterrupted() const { return title_frame(intro_end, kTitleLimit) + credits_retraces; }

  uint64_t fade_in_end, tail_start, intro1_start, intro2_start, intro3_start, intro5_start, intro_end;
  uint64_t credits_retraces;
};

// Stores the far heap's free space into `out` during frame `frame` of the title's first
// showing, whenever that comes.
inline void free_heap_in_title(Scenario& s, uint64_t frame, uint32_t& out) {
  for (uint64_t r = 1; r < 8000; ++r)
    s.at(r, [frame, &out](pc::Machine&, zolk::Program& p) {
      if (out == 0 && p.title.title_first_showing == 0 && uint64_t{p.title.title_frames} + 1 == frame)
        out = p.rt.farcoreleft();
    });
}

// A game directory with the synthetic media and a scenario on it.
struct MediaRun {
  explicit MediaRun(const media::TestMediaSpec& recipe = {}, pc::MachineConfig config = quiet_config())
      : spec_(recipe) {
    media::write_test_media(dir.path(), recipe, cached_media(recipe));
    dir.write_config(recipe.config);
    config.game_dir = dir.path();
    scenario = std::make_unique<Scenario>(config);
  }
  // Neither speech card nor music driver: the run's timing follows from the media alone.
  static pc::MachineConfig quiet_config() {
    pc::MachineConfig c;
    c.sound_blaster = false;
    c.fx_driver = false;
    c.synthesize_audio = false;  // nothing listens
    return c;
  }
  Scenario& s() { return *scenario; }

  // The intro skipped with a key at the tail's first poll, then a click at (x, y) in frame
  // `frame` of the title's first showing; returns the click's retrace.
  uint64_t skip_then_click(uint64_t frame, int16_t x, int16_t y) {
    const uint64_t click = Timeline::title_frame(skip_intro(), frame);
    s().click(click, x, y);
    return click;
  }
  // The intro skipped the same way, then Esc in frame `frame` of the title's first showing
  // (the credits start); returns the Esc's retrace.
  uint64_t skip_then_esc(uint64_t frame) {
    const uint64_t esc = Timeline::title_frame(skip_intro(), frame);
    s().key(esc, kKeyEsc);
    return esc;
  }
  // Queues a key at the tail's first poll and returns that retrace.
  uint64_t skip_intro() {
    const uint64_t skip = Timeline(spec_).tail_start + 1;
    s().key(skip, kKeyQ);
    return skip;
  }
  static constexpr uint16_t kKeyQ = 0x1071, kKeyEsc = 0x011B;

  media::TestMediaSpec spec_;
  TempDir dir;
  std::unique_ptr<Scenario> scenario;
};

}  // namespace testing_support
