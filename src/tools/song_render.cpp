/*
 * Plays a song on a machine of its own and gathers its sound and its notes in the same run.
 * render_song puts a listener on the FM chip and a sink on the mixer, hands the song to the driver
 * and asks for its status until it ends or time runs out. NoteFollower keeps a copy of the chip's
 * registers and turns changes of key bits into notes, while the sink appends samples to the same
 * result. Both must be in place before the song starts, and all times come from the machine's
 * clock.
 */
#include "tools/song_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/program.h"
#include "host/boot.h"
#include "pc/machine.h"
#include "pc/mixer.h"
#include "pc/opl_chip.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "tools/command.h"
#include "tools/program_sandbox.h"

namespace tools {

namespace {

constexpr uint16_t kFxLoop = 0x18, kFxStatus = 0x12;
constexpr double kReleaseSeconds = 1.0;

// Follows the chip's key bits: a note from each key-on to its key-off.
class NoteFollower {
 public:
  explicit NoteFollower(std::vector<SongNote>& notes) : notes_(notes) { open_.fill(-1); }

  // Compares each value with the one before, so only a change of the key bit counts: 0x11 then
  // 0x31 starts a note, and 0x32 after that bends it without starting another. The new value is
  // stored first because key reads the pitch from regs_.
  void write(uint8_t index, uint8_t value, double at_s) {
    const uint8_t before = regs_[index];
    regs_[index] = value;
    if (index >= 0xB0 && index <= 0xB8) {
      const int voice = index - 0xB0;
      if ((value ^ before) & 0x20) key(voice, (value & 0x20) != 0, voice, at_s);
    } else if (index == 0xBD) {
      // Bits 4..0: bass drum (voice 7), snare (8), tom-tom (9), cymbal (9), hi-hat (8).
      static constexpr int kDrumVoice[5] = {6, 7, 8, 8, 7};
      // A drum sounds only while rhythm mode (0x20) and its own bit are both set, so clearing 0x20
      // ends every drum at once.
      for (int d = 0; d < 5; ++d) {
        const uint8_t bit = static_cast<uint8_t>(0x10 >> d);
        const bool on = (value & 0x20) && (value & bit), was = (before & 0x20) && (before & bit);
        if (on != was) key(9 + d, on, kDrumVoice[d], at_s);
      }
    }
  }
  // Closes notes still held when playing stops; a lane with nothing open is left as it is.
  void end(double at_s) {
    for (int lane = 0; lane < kSongLanes; ++lane) key(lane, false, 0, at_s);
  }

 private:
  // Ends the lane's open note, if there is one, before it starts another. The open note is kept as
  // an index, since a pointer would go stale when the vector grows.
  void key(int lane, bool on, int voice, double at_s) {
    int& open = open_[static_cast<size_t>(lane)];
    if (open >= 0) notes_[static_cast<size_t>(open)].end_s = at_s;
    open = -1;
    if (!on) return;
    // The frequency number has ten bits, the upper two in the key register. 0xA0 = 0x44 and 0xB0 =
    // 0x32 give 580 in block 4: 580 * 49716 / 65536 is about 440 Hz, key 69. A number of 0 has no
    // logarithm and becomes key 0.
    const int fnum = regs_[0xA0 + voice] | (regs_[0xB0 + voice] & 3) << 8;
    const int block = regs_[0xB0 + voice] >> 2 & 7;
    const double hz = fnum * 49716.0 / std::ldexp(1.0, 20 - block);
    const int midi = hz > 0 ? static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440))) : 0;
    open = static_cast<int>(notes_.size());
    notes_.push_back({lane, std::clamp(midi, 0, 127), at_s, at_s});
  }

  std::vector<SongNote>& notes_;
  std::array<uint8_t, 256> regs_{};
  std::array<int, kSongLanes> open_;
};

}  // namespace

std::string song_lane_name(int lane) {
  static const char* const kDrums[] = {"bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};
  return lane < 9 ? "voice " + std::to_string(lane + 1) : kDrums[lane - 9];
}

RenderedSong render_song(const std::vector<uint8_t>& cmf, uint32_t rate_hz, double max_seconds) {
  pc::MachineConfig config = sandbox_config();
  config.sound_blaster = true;
  config.fx_driver = true;
  config.synthesize_audio = true;
  config.audio_rate_hz = rate_hz;
  pc::Machine m(config);
  zolk::Program p(m, host::load_program(m, ""));
  zolk::redirector_save(p);
  zolk::fx_detect(p);
  if (!p.fx.fx_present) throw ToolError("no FX driver on the machine");
  p.music.music_on = 1;

  RenderedSong out;
  out.rate_hz = rate_hz;
  const double tick_s = 1.0 / static_cast<double>(pc::kPitHz);
  NoteFollower follower(out.notes);
  m.device<pc::OplChip>().set_write_listener([&](uint8_t index, uint8_t value) {
    follower.write(index, value, static_cast<double>(m.clock().now()) * tick_s);
  });
  m.device<pc::Mixer>().set_sink([&out](const int16_t* stereo, size_t frames) {
    out.stereo.insert(out.stereo.end(), stereo, stereo + 2 * frames);
  });

  // The image as load_file_heap leaves it: a heap block of the 16-bit length the loaders serve.
  p.served.length = static_cast<uint16_t>(cmf.size());
  p.served.data = p.rt.farmalloc(p.served.length);
  // An empty file (or one of a multiple of 64 KiB) gets no block either: no music.
  if (p.served.data.is_null()) throw ToolError("the program cannot load the song, so it plays no music");
  p.mem().copy_in(p.served.data.linear(), cmf.data(), p.served.length);
  zolk::music_hand_over(p, p.far_string("songs/v2intro.cmf"));
  // Tested a second time because the hand-over reports a refusal by clearing this flag.
  if (!p.fx.fx_present) throw ToolError("the FX driver refuses the song: the program plays no music");
  zolk::music_start(p);
  zolk::fx_call(p, kFxLoop, 0);  // once: the intro loops it until the title fades it out

  const auto limit = static_cast<uint64_t>(max_seconds * static_cast<double>(pc::kPitHz));
  // The body is empty because the status call itself is what moves the machine on.
  while (zolk::fx_call(p, kFxStatus) == 1 && m.clock().now() < limit) {
  }
  out.cut = m.clock().now() >= limit;
  out.song_seconds = static_cast<double>(std::min(m.clock().now(), limit)) * tick_s;
  follower.end(out.song_seconds);
  const auto release = static_cast<uint64_t>(kReleaseSeconds * static_cast<double>(pc::kPitHz));
  // The release is also held to the limit: a song that ends at 299.5 s of 300 gets half a second.
  m.clock().advance_to(out.cut ? limit : std::min(limit, m.clock().now() + release));
  m.device<pc::Mixer>().set_sink({});
  return out;
}

}  // namespace tools
