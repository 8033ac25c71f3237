/*
 * Plays the credits by composing frames in memory buffers, copying them to the screen and growing
 * a text image over the result. credits_sequence redraws the backdrop before each pass and before
 * each text, and relies on the title's palette and its two animations being loaded already. A key
 * seen in credits_step throws back to credits_sequence, which then sets text mode just as at the
 * normal end.
 */
#include "app/credits.h"

#include "anim/anim.h"
#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "app/program.h"
#include "app/title.h"
#include "data/loader.h"
#include "gfx/pksc.h"
#include "gfx/screen.h"
#include "rt/runtime.h"
#include "sound/fx.h"
#include "sys/fatal.h"

namespace zolk {

namespace {

constexpr uint32_t kBandOffset = 10240;  // rows 32..143 of a 320 x 200 buffer
constexpr uint32_t kBandBytes = 35840;
constexpr int16_t kZoomSteps = 35;
constexpr int kZoomHoldRetraces = 245;
constexpr uint16_t kFxFadeMusic = 0x19;
constexpr uint16_t kFxFading = 0x12;

struct Stage {
  bool crd;  // image from crd_sheet instead of txt_sheet
  uint16_t image;
};
constexpr Stage kStages[7] = {{false, 0}, {false, 1}, {true, 1}, {false, 3},
                              {true, 0},  {false, 5}, {false, 6}};
// The scene each stage begins, for a front-end's timeline.
constexpr const char* kStageNames[7] = {"credits 1", "credits 2", "credits 3", "credits 4",
                                        "credits 5", "credits 6", "credits 7"};

void copy_band(Program& p, uint16_t from_seg, uint16_t to_seg) {
  pc::Memory& m = p.mem();
  const uint32_t from = pc::FarPtr{from_seg, 0}.linear() + kBandOffset;
  const uint32_t to = pc::FarPtr{to_seg, 0}.linear() + kBandOffset;
  m.copy_in(to, m.host(from, kBandBytes), kBandBytes);
}

void draw_backdrop(Program& p) {
  decode_frame(p.mem(), ani_frame_near(p, p.title.backdrop_anim, 1), 0, kFrameY, 1, 1, kVideoSegment);
}

}  // namespace

void credits_step(Program& p, pc::FarPtr corner, pc::FarPtr background, uint16_t palette_switch) {
  const uint16_t n = ani_entry_count(p, corner);
  if (palette_switch != 0) set_palette(p, 0, ani_palette(p, corner), 256);
  // The hold frees the buffer even when poll_skip_key throws out of the loop.
  ParaBlockHold frame(p, para_alloc(p, kScreenBytes));
  if (frame.get().is_null()) fail_out_of_memory(p, static_cast<uint16_t>(kScreenBytes));
  const uint16_t frame_seg = frame.get().seg;
  const uint16_t offscreen_seg = p.screen.offscreen_segment;

  clear_offscreen(p);
  p.mem().fill(frame.get().linear(), 0, kScreenBytes);
  const CornerPlacement& at = kCornerPlacements[p.credits.corner_index];
  // The corner file sets the length, so the background needs at least as many frames.
  for (uint16_t k = 1; k + 2 <= n; ++k) {
    // The background builds up in its own buffer and the overlay goes only onto the copy, so
    // within the band no overlay pixels carry over from one frame to the next.
    decode_frame(p.mem(), ani_frame_near(p, background, k), 0, kFrameY, 1, 1, frame_seg);
    copy_band(p, frame_seg, offscreen_seg);
    decode_frame(p.mem(), ani_frame_near(p, corner, k), static_cast<uint16_t>(at.x),
                 static_cast<uint16_t>(at.y), at.scale_num, at.scale_den, offscreen_seg);
    wait_retrace(p);
    copy_band(p, offscreen_seg, kVideoSegment);
    wait_retrace(p);
    wait_retrace(p);
    poll_skip_key(p);
  }
  frame.free();
  // Reached only by a finished pass: a skip leaves the corner as it was. Starting from 0, the
  // seven passes use corners 0, 1, 2, 3, 0, 1, 2.
  p.credits.corner_index = static_cast<uint16_t>((p.credits.corner_index + 1) % 4);
}

void zoom_image(Program& p, pc::FarPtr image) {
  CreditsState& c = p.credits;
  // Saves the screen before the image covers it, so the backdrop must be drawn by now.
  p.mem().copy_in(pc::FarPtr{p.screen.offscreen_segment, 0}.linear(),
                  p.mem().host(pc::FarPtr{kVideoSegment, 0}.linear(), kScreenBytes), kScreenBytes);
  if (c.zoom_size.is_null()) c.zoom_size = p.rt.static_alloc(4);
  pksc_size(p.mem(), image, c.zoom_size, c.zoom_size + 2);
  const auto w = static_cast<int16_t>(p.mem().read16(c.zoom_size));
  const auto h = static_cast<int16_t>(p.mem().read16(c.zoom_size + 2));
  wait_retrace(p);
  for (int16_t s = 1; s <= kZoomSteps; ++s) {
    // The products are cut to 16 bits, which is enough for sides up to 936 (936 x 35 = 32760). A
    // 200 x 100 image at s = 7 becomes 40 x 20, drawn at x = 140, y = 78.
    const auto sw = static_cast<int16_t>(static_cast<int16_t>(w * s) / kZoomSteps);
    const auto sh = static_cast<int16_t>(static_cast<int16_t>(h * s) / kZoomSteps);
    const auto x = static_cast<int16_t>((320 - sw) >> 1);
    const auto y = static_cast<int16_t>((176 - sh) >> 1);
    decode_frame(p.mem(), image, static_cast<uint16_t>(x), static_cast<uint16_t>(y), s, kZoomSteps,
                 kVideoSegment);
    // The full size stays for about 3.5 seconds at 70 Hz. No key is polled here, so one pressed
    // meanwhile waits for the next pass, if there is one.
    if (s == kZoomSteps)
      for (int i = 0; i < kZoomHoldRetraces; ++i) wait_retrace(p);
    wait_retrace(p);
    const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    restore_rect(p, ux, uy, static_cast<uint16_t>(sw + 1), static_cast<uint16_t>(sh + 1), ux, uy);
  }
}

void credits_sequence(Program& p) {
  CreditsState& c = p.credits;
  TitleState& t = p.title;
  skip_checkpoint(p, [&] {
    p.bus.mark_scene(kStageNames[0]);
    fade_out(p, t.title_palette);
    c.txt_sheet = load_file(p, p.far_string("introgra/introtxt.gra"));
    c.crd_sheet = load_file(p, p.far_string("introgra/introcrd.gra"));
    clear_show_area(p);
    draw_backdrop(p);
    fade_in(p, ani_palette(p, t.corner_anim));
    for (uint16_t r = 0; r < 7; ++r) {
      if (r > 0) p.bus.mark_scene(kStageNames[r]);
      draw_backdrop(p);
      credits_step(p, t.corner_anim, t.backdrop_anim, r == 0 ? 1 : 0);
      draw_backdrop(p);
      const Stage& stage = kStages[r];
      zoom_image(p, sheet_image(p.mem(), (stage.crd ? c.crd_sheet : c.txt_sheet).seg, stage.image));
    }
    p.bus.mark_scene("credits end");
    if (p.fx.fx_present) fx_call(p, kFxFadeMusic);
    fade_out(p, ani_palette(p, t.corner_anim));
    // The music fade runs alongside the picture fade; this waits for whatever is left of it.
    if (p.fx.fx_present)
      while (fx_call(p, kFxFading) != 0) {
      }
  });
  p.int86(0x10, pc::Regs{.ax = 0x0003});
}

}  // namespace zolk
