/*
 * Runs the title as a loop of showings around one saved copy of the picture. Set-up loads the
 * palette, animations and sheets once; each showing repaints from the offscreen buffer, polls keys
 * and mouse once per retrace, and ends in an outcome that picks the next step. The showcases
 * return to the loop, the other outcomes leave it. The last drawn pointer position links the
 * frames, so the erase must run before that position is overwritten.
 */
#include "app/title.h"

#include "anim/anim.h"
#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "app/credits.h"
#include "app/program.h"
#include "data/loader.h"
#include "gfx/picture.h"
#include "gfx/pksc.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "input/pointer.h"
#include "input/steer.h"
#include "rt/runtime.h"
#include "sys/fatal.h"

namespace zolk {

namespace {

// At 320 bytes a row, row 32 starts at 32 * 320 = 10240, and the 168 rows from there take 53760
// bytes, ending exactly at 64000.
constexpr uint32_t kShowAreaOffset = 10240;  // row 32
constexpr uint32_t kShowAreaBytes = 53760;   // rows 32..199
constexpr uint16_t kGreyRampsOffset = 248 * 3;
constexpr int16_t kPointerSize = 16;

enum class Outcome { kEnd, kCredits, kShowcase2, kShowcase3 };

struct HotSpot {
  int16_t x_min, x_max;
  uint16_t pointer_image;
};
constexpr int16_t kHotSpotTop = 136, kHotSpotBottom = 163;
// Order matters: an entry's index plus one is the hot-spot number that frame_loop switches on.
// Both x bounds are inclusive.
constexpr HotSpot kHotSpots[] = {{64, 143, 2}, {149, 228, 1}, {234, 313, 1}};

pc::FarPtr load(Program& p, const char* path) { return load_file(p, p.far_string(path)); }

void copy_screen(Program& p, pc::FarPtr from, pc::FarPtr to) {
  p.mem().copy_in(to.linear(), p.mem().host(from.linear(), kScreenBytes), kScreenBytes);
}

// Puts the picture back where the pointer was drawn; the last rows are cut at the bottom.
void erase_pointer(Program& p) {
  TitleState& t = p.title;
  // With py = 190 only 10 rows are restored, since 190 + 16 would run past row 199.
  const int16_t h = t.py > 200 - kPointerSize ? static_cast<int16_t>(200 - t.py) : kPointerSize;
  const auto x = static_cast<uint16_t>(t.px), y = static_cast<uint16_t>(t.py);
  restore_rect(p, x, y, kPointerSize, static_cast<uint16_t>(h), x, y);
}

void draw_backdrop(Program& p) {
  decode_frame(p.mem(), ani_frame_near(p, p.title.backdrop_anim, 1), 0, kFrameY, 1, 1, kVideoSegment);
}

void set_up(Program& p) {
  TitleState& t = p.title;
  if (t.title_palette.is_null()) t.title_palette = p.rt.static_alloc(768);
  const pc::FarPtr head = load_anim(p, p.far_string("introgra/v2intro5.ani"));
  // The palette is copied out before the animation is freed, and the grey ramps go in second
  // because the full 768-byte copy would overwrite them.
  p.mem().copy_in(t.title_palette.linear(), p.mem().host(ani_palette(p, head).linear(), 768), 768);
  p.mem().copy_in(t.title_palette.linear() + kGreyRampsOffset, p.mem().host(grey_ramps(p).linear(), 24), 24);
  para_free(p, head);

  t.corner_anim = load_anim_file(p, p.far_string("introgra/v2intro6.ani"));
  t.backdrop_anim = load_anim_file(p, p.far_string("introgra/v2intro7.ani"));
  t.ptr_sheet = load(p, "introgra/introptr.gra");
  t.lbs_sheet = load(p, "introgra/introlbs.gra");
  t.adg_sheet = load(p, "introgra/introadg.gra");

  t.offscreen = para_alloc(p, kScreenBytes);
  if (t.offscreen.is_null()) fail_out_of_memory(p, static_cast<uint16_t>(kScreenBytes));
  p.screen.offscreen_segment = t.offscreen.seg;
}

void enter(Program& p) {
  TitleState& t = p.title;
  p.bus.mark_scene("title");
  t.title_frames = 0;
  show_picture(p, p.far_string("introgra/intropic.pic"), t.offscreen.seg);
  p.mem().write8(t.offscreen, 0);
  pointer_set_pos(p, 160, 100);
  pointer_set_range(p, 0, 0, 320, 200);
  if (t.title_first_showing) {
    t.title_first_showing = 0;
    copy_screen(p, t.offscreen, {kVideoSegment, 0});
  } else {
    // Blacking the palette first hides the copy, so the picture appears only through the fade.
    dac_all_black(p);
    copy_screen(p, t.offscreen, {kVideoSegment, 0});
    fade_in(p, t.title_palette);
  }
}

Outcome frame_loop(Program& p) {
  TitleState& t = p.title;
  for (;;) {
    const int32_t key = take_waiting_key(p);
    if (key >= 0 && steer_pointer(p, static_cast<uint16_t>(key)) != 0) return Outcome::kCredits;
    wait_retrace(p);
    erase_pointer(p);

    // Position and buttons are sampled once, so the image drawn and the click handled below refer
    // to the same spot.
    const int16_t x = p.mouse.x, y = p.mouse.y;
    const uint8_t buttons = p.mouse.buttons;
    const int hot = title_hot_spot(x, y);
    uint16_t image = 0;
    t.px = x;
    t.py = y;
    if (hot != 0) {
      image = kHotSpots[hot - 1].pointer_image;
      // Centres the 16-pixel image on the pointer; the hot-spot test used the unshifted position.
      t.px = static_cast<int16_t>(x - 8);
      t.py = static_cast<int16_t>(y - 8);
    }
    draw_sprite(p.mem(), sheet_image(p.mem(), t.ptr_sheet.seg, image), static_cast<uint16_t>(t.px),
                static_cast<uint16_t>(t.py), 1, 1, 0, 319, 0, 199, kVideoSegment);

    // The limit is tested before the buttons, so a click in frame 770 still leads to the credits.
    if (++t.title_frames == kTitleFrameLimit) return Outcome::kCredits;
    if (buttons != 0) {
      switch (hot) {
        case 0:
          return Outcome::kEnd;
        case 1:
          return Outcome::kCredits;
        case 2:
          return Outcome::kShowcase2;
        default:
          return Outcome::kShowcase3;
      }
    }
  }
}

// Both showcases begin alike: the title fades out and the backdrop fades in.
void showcase_start(Program& p) {
  TitleState& t = p.title;
  erase_pointer(p);
  fade_out(p, t.title_palette);
  // Clearing and drawing wait until the fade-out is done, so the change of picture is not seen.
  clear_show_area(p);
  draw_backdrop(p);
  fade_in(p, ani_palette(p, t.corner_anim));
}

void showcase_end(Program& p) {
  fade_out(p, ani_palette(p, p.title.corner_anim));
  clear_show_area(p);
}

void showcase_2(Program& p) {
  TitleState& t = p.title;
  p.bus.mark_scene("showcase 1");
  showcase_start(p);
  zoom_image(p, sheet_image(p.mem(), t.lbs_sheet.seg, 0));
  credits_step(p, t.corner_anim, t.backdrop_anim, 0);
  draw_backdrop(p);
  zoom_image(p, sheet_image(p.mem(), t.lbs_sheet.seg, 1));
  showcase_end(p);
}

void showcase_3(Program& p) {
  p.bus.mark_scene("showcase 2");
  showcase_start(p);
  zoom_image(p, sheet_image(p.mem(), p.title.adg_sheet.seg, 0));
  showcase_end(p);
}

// Showings of the title until the program is to end.
void showings(Program& p) {
  for (;;) {
    enter(p);
    switch (frame_loop(p)) {
      case Outcome::kEnd:
        p.int86(0x10, pc::Regs{.ax = 0x0003});
        return;
      case Outcome::kCredits:
        erase_pointer(p);
        credits_sequence(p);
        return;
      case Outcome::kShowcase2:
        showcase_2(p);
        // This leaves only the switch, so the loop calls enter again and the title is shown
        // afresh.
        break;
      case Outcome::kShowcase3:
        showcase_3(p);
        break;
    }
  }
}

}  // namespace

int title_hot_spot(int16_t x, int16_t y) {
  // With y = 140, x = 150 gives 2, while x = 145 falls in the gap between the first two spots and
  // gives 0.
  if (y < kHotSpotTop || y > kHotSpotBottom) return 0;
  for (int i = 0; i < 3; ++i)
    if (x >= kHotSpots[i].x_min && x <= kHotSpots[i].x_max) return i + 1;
  return 0;
}

void clear_show_area(Program& p) {
  p.mem().fill(pc::FarPtr{kVideoSegment, 0}.linear() + kShowAreaOffset, 0, kShowAreaBytes);
}

void title_screen(Program& p) {
  // Set-up stays outside the loop, so a skip does not load the files or allocate the buffer again.
  set_up(p);
  // A skip raised later (a key during showcase 2's animated pass) comes back here and brings
  // the title back.
  while (skip_checkpoint(p, [&p] { showings(p); }) != 0) {
  }
}

}  // namespace zolk
