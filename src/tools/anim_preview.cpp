/*
 * Plays an animation on an emulated machine of its own and hands over the screen at each retrace.
 * The bytes are checked, copied into the machine's memory and given to the program's own players,
 * picked by PlayedAs, so pacing and fades come from the program itself and not from a copy of its
 * rules. A listener set before the playing starts takes the snapshots, so the waits inside the
 * players drive the output.
 */
#include "tools/anim_preview.h"

#include <algorithm>

#include "anim/anim.h"
#include "anim/palette_fx.h"
#include "app/program.h"
#include "data/loader.h"
#include "host/boot.h"
#include "media/sprite_sheet.h"
#include "pc/machine.h"
#include "tools/command.h"
#include "tools/program_sandbox.h"

namespace tools {

namespace {

constexpr int kTailRetraces = 210;  // the intro's cycling after the speech, before v2intro1 plays

// Copies at most count bytes into a new block and leaves zeros where the file is shorter: 30000
// bytes with a count of 50000 end in 20000 zeros. At least 16 bytes are asked for, so a count of 0
// still requests a real block.
pc::FarPtr put(zolk::Program& p, const std::vector<uint8_t>& bytes, size_t count) {
  const pc::FarPtr block = zolk::para_alloc(p, static_cast<uint32_t>(std::max<size_t>(count, 16)));
  if (block.is_null()) throw ToolError("no memory for the animation");
  p.mem().fill(block.linear(), 0, static_cast<uint32_t>(count));
  p.mem().copy_in(block.linear(), bytes.data(), std::min(bytes.size(), count));
  return block;
}

}  // namespace

PlayedAs played_as(const std::string& name) {
  if (name == "v2intro1") return PlayedAs::kIntro1;
  if (name == "v2intro2") return PlayedAs::kIntro2;
  if (name == "v2intro3") return PlayedAs::kIntro3;
  if (name == "v2intro5") return PlayedAs::kIntro5;
  throw UsageError("--as is v2intro1, v2intro2, v2intro3 or v2intro5, not '" + name + "'");
}

std::string default_played_as(const std::string& stem) {
  return stem == "v2intro1" || stem == "v2intro3" || stem == "v2intro5" ? stem : "v2intro2";
}

int frame_retraces(PlayedAs as, int k) {
  switch (as) {
    case PlayedAs::kIntro1:
      return 6;
    case PlayedAs::kIntro2:
      return 7;
    case PlayedAs::kIntro3:
      return k >= 32 && k <= 39 ? 8 : 4;  // as play_anim_paced holds them
    default:
      return 10;
  }
}

void play_as_program(const std::vector<uint8_t>& ani, PlayedAs as,
                     const std::function<void(const pc::Frame&)>& on_retrace) {
  try {
    // Called for its exception alone; the players below get the raw bytes.
    media::read_ani(ani);
  } catch (const media::ContainerError& e) {
    throw ToolError(std::string("not an animation: ") + e.what());
  }
  pc::Machine m(sandbox_config());
  zolk::Program p(m, host::load_program(m, ""));
  p.int86(0x10, pc::Regs{.ax = 0x0013});
  pc::Frame frame;
  // Registered after the mode is set, so retraces during that call are not handed on. frame is
  // reused for each snapshot, so the receiver must copy what it wants to keep.
  m.vga().add_retrace_listener([&](const pc::Vga& vga) {
    vga.snapshot_into(frame);
    on_retrace(frame);
  });
  const pc::FarPtr whole = put(p, ani, ani.size());
  if (as == PlayedAs::kIntro1) {
    // As the intro: the head that load_anim reads, its first frame faded in while cycling and
    // cycled on (without the speech, which adds cycling retraces of its length), then the whole
    // file played afresh.
    const pc::FarPtr head = put(p, ani, zolk::kAnimHeadBytes);
    zolk::show_first_frame(p, head);
    zolk::fade_in_cycling(p, zolk::ani_palette(p, head));
    for (int i = 0; i < kTailRetraces; ++i) {
      zolk::cycle_palette(p, zolk::ani_palette(p, head));
      zolk::wait_retrace(p);
      zolk::show_cycled_entries(p, zolk::ani_palette(p, head));
    }
    // Any k gives the same pace here; v2intro3, where k matters, is paced by its own player.
    zolk::play_anim_cycling(p, whole, static_cast<uint16_t>(frame_retraces(as, 1)), 0);
    zolk::fade_out(p, zolk::ani_palette(p, whole));
    return;
  }
  p.palette_fx.cycling_enabled = 0;  // the intro switches cycling off after v2intro1
  switch (as) {
    case PlayedAs::kIntro2:
      zolk::play_anim(p, whole, static_cast<int16_t>(frame_retraces(as, 1)), 1);
      zolk::fade_out(p, zolk::ani_palette(p, whole));
      break;
    case PlayedAs::kIntro3:
      zolk::play_anim_paced(p, whole);
      zolk::fade_out(p, zolk::ani_palette(p, whole));
      break;
    default:
      zolk::play_anim_cycling(p, whole, static_cast<uint16_t>(frame_retraces(as, 1)), 1);
      break;
  }
}

}  // namespace tools
