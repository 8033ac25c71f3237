// A song as the program plays it: handed to the FX driver as the intro hands it over (the
// redirector serves the image), started, played once through the FM chip of a machine of its
// own in virtual time, and heard as the mixer makes it. The notes are read from the chip's
// register writes: each key-on of a voice (or, in rhythm mode, of a drum) to its key-off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SongNote {
  int lane = 0;  // 0..8 the FM voices, 9..13 the drums (bass drum, snare, tom-tom, cymbal, hi-hat)
  int key = 0;   // MIDI key of the voice's frequency
  double start_s = 0, end_s = 0;
};

struct RenderedSong {
  uint32_t rate_hz = 0;
  std::vector<int16_t> stereo;  // interleaved
  std::vector<SongNote> notes;  // in order of their key-on
  double song_seconds = 0;      // until the driver ended the song (without the release after it)
  bool cut = false;             // still playing at the limit
};

inline constexpr int kSongLanes = 14;
// "voice 1" .. "voice 9", "bass drum", "snare", "tom-tom", "cymbal", "hi-hat".
std::string song_lane_name(int lane);

// The most that is played: five minutes (53 MB of 44 100 Hz stereo).
inline constexpr double kMaxSongRenderSeconds = 300;

// Throws ToolError when the FX driver refuses the song (it then plays nothing). The sound
// stops at `max_seconds`, or a second after the driver ends the song.
RenderedSong render_song(const std::vector<uint8_t>& cmf, uint32_t rate_hz,
                         double max_seconds = kMaxSongRenderSeconds);

}  // namespace tools
