/*
 * Runs the intro from mode 13h to the title screen, with one skip checkpoint around the whole
 * show. Each animation but the last is played, faded out and freed before the next is loaded; the
 * last block is left for the code after the checkpoint. The variable for the block in hand lives
 * outside the checkpoint's body, so after a skip it still names the block to free.
 */
#include "app/intro.h"

#include "anim/anim.h"
#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "app/program.h"
#include "app/title.h"
#include "data/loader.h"
#include "gfx/screen.h"
#include "sound/music.h"
#include "sound/voice.h"

namespace zolk {

namespace {

constexpr uint32_t kBandOffset = 10240;  // row 32
constexpr uint32_t kBandBytes = 35840;   // rows 32..143
constexpr int kTailRetraces = 210;
constexpr uint8_t kTimerDivisorByte = 0xDC;  // divisor DCDCh, about 21.1 Hz

void cycle_one_retrace(Program& p, pc::FarPtr palette) {
  cycle_palette(p, palette);
  wait_retrace(p);
  show_cycled_entries(p, palette);
}

}  // namespace

void clear_anim_band(Program& p) {
  p.mem().fill(pc::FarPtr{kVideoSegment, 0}.linear() + kBandOffset, 0, kBandBytes);
}

void speech_key_poll(Program& p, pc::FarPtr speech) {
  const int32_t key = take_waiting_key(p);
  if (key < 0) return;
  if (is_music_key(key)) {
    music_toggle(p);
    return;
  }
  // The voice must stop before its block goes, as playback may still be reading it. The caller's
  // pointer is stale afterwards, but the skip passes over its later uses.
  voice_stop(p);
  para_free(p, speech);
  raise_skip(p);
}

void intro_script(Program& p) {
  p.int86(0x10, pc::Regs{.ax = 0x0013});

  // The script's own variables: a skip comes back with them as they were.
  pc::FarPtr anim;    // the animation block in hand
  pc::FarPtr speech;  // the speech sample while it plays
  auto load = [&p](const char* path) { return load_anim_file(p, p.far_string(path)); };

  skip_checkpoint(p, [&] {
    music_load(p, p.far_string("songs/v2intro.cmf"));
    p.out8(0x40, kTimerDivisorByte);
    p.out8(0x40, kTimerDivisorByte);
    music_start(p);

    p.bus.mark_scene("speech");
    // Only frame 1 and the palette are needed under the speech, so the file's first 50000 bytes
    // are enough.
    anim = load_anim(p, p.far_string("introgra/v2intro1.ani"));
    show_first_frame(p, anim);
    speech = load_file(p, p.far_string("samples/intro.voc"));
    voice_play(p, speech);
    fade_in_cycling(p, ani_palette(p, anim));
    while (voice_status(p) != 0) {
      cycle_one_retrace(p, ani_palette(p, anim));
      speech_key_poll(p, speech);
    }
    para_free(p, speech);
    speech = {};
    for (int i = 0; i < kTailRetraces; ++i) {
      cycle_one_retrace(p, ani_palette(p, anim));
      poll_skip_key(p);
    }
    // No key is polled before anim is set again, so a skip cannot return with the freed block.
    para_free(p, anim);

    p.bus.mark_scene("intro animation 1");
    anim = load("introgra/v2intro1.ani");
    play_anim_cycling(p, anim, 6, 0);
    fade_out(p, ani_palette(p, anim));
    para_free(p, anim);
    anim = {};

    // From here the cycling calls do nothing, so the last play_anim_cycling only waits its 10
    // retraces per frame.
    p.palette_fx.cycling_enabled = 0;
    clear_anim_band(p);

    p.bus.mark_scene("intro animation 2");
    anim = load("introgra/v2intro2.ani");
    play_anim(p, anim, 7, 1);
    fade_out(p, ani_palette(p, anim));
    para_free(p, anim);
    anim = {};
    clear_anim_band(p);

    p.bus.mark_scene("intro animation 3");
    anim = load("introgra/v2intro3.ani");
    play_anim_paced(p, anim);
    fade_out(p, ani_palette(p, anim));
    para_free(p, anim);
    anim = {};
    clear_anim_band(p);

    p.bus.mark_scene("intro animation 4");
    anim = load("introgra/v2intro5.ani");
    // Fades in on the first frame, because the fade_out before it left the DAC almost black.
    play_anim_cycling(p, anim, 10, 1);
  });

  // Hand-over: the block held now, v2intro5's or the one in hand when the key came.
  para_free(p, anim);
  title_screen(p);
}

}  // namespace zolk
