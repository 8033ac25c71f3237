/*
 * Finds the palette and frames inside a loaded animation block and plays the frames straight into
 * video memory. The loaders refuse a block too small for its palette, because the fades and the
 * colour cycling write to that palette in place. Each player draws a frame, waits a number of
 * retraces and polls the keyboard; that poll may throw a skip, so freeing the block is left to the
 * caller.
 */
#include "anim/anim.h"

#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "app/program.h"
#include "data/files.h"
#include "data/loader.h"
#include "gfx/pksc.h"
#include "gfx/screen.h"
#include "sys/fatal.h"

namespace zolk {

namespace {

void draw_frame(Program& p, pc::FarPtr frame) {
  decode_frame(p.mem(), frame, 0, kFrameY, 1, 1, kVideoSegment);
}

}  // namespace

uint16_t ani_entry_count(const Program& p, pc::FarPtr anim) {
  return static_cast<uint16_t>(p.bus.memory().read16(anim) / 4);
}

pc::FarPtr ani_palette(const Program& p, pc::FarPtr anim) { return anim + p.bus.memory().read16(anim); }

pc::FarPtr ani_frame(const Program& p, pc::FarPtr anim, uint16_t k) {
  // Rebuilds the pointer from a linear address so that its offset stays below 16: a block at
  // 2000:0000 with entry 12345h gives 32345h, that is 3234:0005.
  const uint32_t lin = anim.linear() + p.bus.memory().read32(anim + 4 * k);
  return {static_cast<uint16_t>(lin >> 4), static_cast<uint16_t>(lin & 0x0F)};
}

pc::FarPtr ani_frame_near(const Program& p, pc::FarPtr anim, uint16_t k) {
  return anim + p.bus.memory().read16(anim + 4 * k);
}

pc::FarPtr load_anim(Program& p, pc::FarPtr path) {
  const int16_t h = res_open(p, path, 0);
  if (h == -1) fail_file_not_found(p, p.mem().read_cstr(path));
  const auto handle = static_cast<uint16_t>(h);
  const pc::FarPtr block = para_alloc(p, kAnimHeadBytes);
  if (block.is_null()) fail_out_of_memory(p, static_cast<uint16_t>(kAnimHeadBytes));
  res_read(p, handle, block, static_cast<uint16_t>(kAnimHeadBytes));
  res_close(p, handle);
  check_anim_palette(p, block, path);
  return block;
}

pc::FarPtr load_anim_file(Program& p, pc::FarPtr path) {
  const pc::FarPtr block = load_file(p, path);
  check_anim_palette(p, block, path);
  return block;
}

void check_anim_palette(Program& p, pc::FarPtr anim, pc::FarPtr path) {
  // Summed in 32 bits, since an offset of 65000 would wrap to 232 in 16 bits and pass the check.
  const uint32_t palette_end = uint32_t{p.mem().read16(anim)} + 768;
  if (palette_end > para_capacity(p, anim)) fail_file_damaged(p, p.mem().read_cstr(path));
}

void dac_all_black(Program& p) {
  for (int index = 0; index < 256; ++index) {
    p.out8(0x3C8, static_cast<uint8_t>(index));
    p.out8(0x3C9, 0);
    p.out8(0x3C9, 0);
    p.out8(0x3C9, 0);
  }
}

void show_first_frame(Program& p, pc::FarPtr anim) {
  dac_all_black(p);
  draw_frame(p, ani_frame_near(p, anim, 1));
}

void play_anim_cycling(Program& p, pc::FarPtr anim, uint16_t retraces_per_frame, uint16_t fade_first) {
  const uint16_t n = ani_entry_count(p, anim);
  const pc::FarPtr palette = ani_palette(p, anim);
  // With n = 5 this plays frames 1 to 3; with fewer than 3 entries nothing is drawn, and the sum
  // is an int, so it cannot wrap.
  for (uint16_t k = 1; k + 2 <= n; ++k) {
    draw_frame(p, ani_frame(p, anim, k));
    if (fade_first != 0 && k == 1) fade_in(p, palette);
    // The rotation is worked out before the retrace and uploaded right after its start, so the
    // colours change while no picture is being scanned out.
    for (uint16_t i = 0; i < retraces_per_frame; ++i) {
      cycle_palette(p, palette);
      wait_retrace(p);
      show_cycled_entries(p, palette);
    }
    poll_skip_key(p);
  }
}

void play_anim(Program& p, pc::FarPtr anim, int16_t retraces_per_frame, uint16_t set_palette_first) {
  const uint16_t n = ani_entry_count(p, anim);
  if (set_palette_first != 0) set_palette(p, 0, ani_palette(p, anim), 256);
  for (uint16_t k = 1; k + 2 <= n; ++k) {
    draw_frame(p, ani_frame(p, anim, k));
    for (int16_t i = 0; i < retraces_per_frame; ++i) wait_retrace(p);
    poll_skip_key(p);
  }
}

void play_anim_paced(Program& p, pc::FarPtr anim) {
  const uint16_t n = ani_entry_count(p, anim);
  set_palette(p, 0, ani_palette(p, anim), 256);
  for (uint16_t k = 1; k + 2 <= n; ++k) {
    draw_frame(p, ani_frame(p, anim, k));
    // A table of 42 entries plays 40 frames in 32 x 4 + 8 x 8 = 192 retraces.
    const int waits = (k >= 32 && k <= 39) ? 8 : 4;
    for (int i = 0; i < waits; ++i) wait_retrace(p);
    poll_skip_key(p);
  }
}

}  // namespace zolk
