/*
 * Lets the resident driver read its song as if from a DOS file, while an INT 21h handler answers
 * from an image in memory. music_load brings in the image; music_hand_over hooks the vector, gives
 * the driver its item areas, has it load the song and unhooks again. redirector_save must run
 * before that, since it creates the handler's address and records the vector used for chaining and
 * unhooking. A failed load clears fx_present, after which start and toggle do nothing.
 */
#include "sound/music.h"

#include "app/program.h"
#include "data/loader.h"
#include "rt/dos_calls.h"
#include "rt/runtime.h"
#include "sound/fx.h"
#include "sys/config.h"

namespace zolk {

namespace {

enum FxFunction : uint16_t {
  kLoadSong = 0x00,
  kAudible = 0x01,
  kSilent = 0x03,
  kStartSong = 0x04,
  kStopAll = 0x05,
  kGiveItemArea = 0x10,
  kRemoveSelf = 0x13,
  kItemCount = 0x14,
  kItemSize = 0x15,
  kPlaybackSetting = 0x18,
};

// Answers the driver's file calls from the song image in memory; everything else goes on.
void file_redirector(Program& p, pc::Regs& r) {
  ServedFile& f = p.served;
  switch (r.ah()) {
    case 0x3F: {
      // Serves what is left, at most CX bytes: with length 1000 and position 900, a request for
      // 512 gets 100. At the end the count is 0, which DOS programs read as end of file.
      uint16_t n = f.position >= f.length ? 0 : static_cast<uint16_t>(f.length - f.position);
      if (r.cx < n) n = r.cx;
      // The image may reach past its segment's 64 KiB (it starts at offset 4): read it by
      // linear address. The destination wraps inside its segment, as DOS's own reads do.
      const uint32_t from = f.data.linear() + f.position;
      for (uint16_t i = 0; i < n; ++i) p.mem().write8(pc::FarPtr{r.ds, r.dx} + i, p.mem().read8(from + i));
      f.position = static_cast<uint16_t>(f.position + n);
      r.ax = n;
      r.carry = false;
      return;
    }
    case 0x3D:
      // Neither the name nor, in the other calls, the handle is checked, so while the hook is in
      // place each open, read, seek or close concerns the song.
      r.ax = 0x00FF;
      r.carry = false;
      return;
    case 0x3E:
      r.carry = false;
      return;
    case 0x42:
      // Positions are 16-bit and a negative offset works by wrapping: from the end of 1000 bytes,
      // DX = FFF0h gives 984.
      if (r.al() == 0) f.position = r.dx;
      else if (r.al() == 1) f.position = static_cast<uint16_t>(f.position + r.dx);
      else f.position = static_cast<uint16_t>(f.length + r.dx);
      r.ax = f.position;
      r.carry = false;
      return;
    default:
      // Goes to the saved vector directly; raising INT 21h here would enter this handler again.
      p.bus.call_far(p.music.redirector_chain, r);
  }
}

// A resident program that frees its PSP also loses its environment block.
void free_hook(Program& p, pc::Regs& r) {
  if (r.ah() != 0x49) {
    p.bus.call_far(p.music.free_hook_chain, r);
    return;
  }
  // The environment's segment is read from PSP:2Ch before the PSP is released. The copy leaves the
  // caller's ES intact for the second call, whose result is the one the caller receives.
  pc::Regs env = r;
  env.es = p.mem().read16(pc::FarPtr{r.es, 0x2C});
  p.bus.call_far(p.music.free_hook_chain, env);
  p.bus.call_far(p.music.free_hook_chain, r);
}

uint16_t fx(Program& p, uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  return fx_call(p, function, bx, cx, dx);
}

void define_handlers(Program& p) {
  // The addresses are created once and then reused, as each definition uses up a slot in the code
  // segment.
  if (!p.music.file_redirector.is_null()) return;
  p.music.file_redirector =
      p.rt.define_routine([&p](pc::Regs& r) { file_redirector(p, r); }, "file_redirector");
  p.music.free_hook = p.rt.define_routine([&p](pc::Regs& r) { free_hook(p, r); }, "free_hook");
}

}  // namespace

void redirector_save(Program& p) {
  define_handlers(p);
  p.music.redirector_chain = rt::dos_get_vector(p.bus, 0x21);
}

void redirector_hook(Program& p) { rt::dos_set_vector(p.bus, 0x21, p.music.file_redirector); }

void redirector_unhook(Program& p) { rt::dos_set_vector(p.bus, 0x21, p.music.redirector_chain); }

pc::FarPtr music_load(Program& p, pc::FarPtr name) {
  if (!p.fx.fx_present) return {};
  if (load_file_heap(p, name) != 0) {
    p.fx.fx_present = 0;
    return {};
  }
  return music_hand_over(p, name);
}

pc::FarPtr music_hand_over(Program& p, pc::FarPtr name) {
  redirector_hook(p);
  p.served.position = 0;
  uint16_t items = fx(p, kItemCount, name.seg, name.off);
  pc::FarPtr block;
  if (items != 0) {
    uint16_t item_bytes = fx(p, kItemSize);
    // An item of 100 bytes gets 100 / 16 + 1 = 7 paragraphs, or 112 bytes, within the 116 reserved
    // for it. The final 16 bytes make up for starting at the next paragraph.
    auto block_bytes = static_cast<uint16_t>((item_bytes + 16) * items + 16);
    uint32_t wanted = (uint32_t{item_bytes} + 16) * items + 16;
    // A request that the 16-bit size cannot express is refused like a failed allocation.
    if (wanted <= 0xFFFF) block = p.rt.farmalloc(block_bytes);
    if (!block.is_null()) {
      auto paras = static_cast<uint16_t>(item_bytes / 16 + 1);
      // The driver is given bare segments, but the block's data begins at offset 4, so the first
      // area starts one paragraph further on.
      auto seg = static_cast<uint16_t>(block.seg + 1);
      for (uint16_t i = 0; i < items; ++i, seg = static_cast<uint16_t>(seg + paras))
        fx(p, kGiveItemArea, i, seg, 0);
      // Counting the items may have moved the position, and loading must start at the first byte.
      p.served.position = 0;
      fx(p, kLoadSong, name.seg, name.off);
    }
  }
  redirector_unhook(p);
  if (block.is_null()) p.fx.fx_present = 0;
  p.rt.farfree(p.served.data);
  // The block holds the areas given to the driver, so it must stay allocated while the driver uses
  // them.
  return block;
}

void music_start(Program& p) {
  if (!p.fx.fx_present) return;
  fx(p, kPlaybackSetting, 1);
  if (p.music.music_on != 0) fx(p, kAudible);
  // The song is started even with music switched off, so a later toggle only has to make it
  // audible.
  fx(p, kStartSong);
}

void music_stop(Program& p) {
  if (p.fx.fx_present) fx(p, kSilent);
  // Low and high byte of timer channel 0. A reload value of 0 counts as 65536, the usual 18.2
  // ticks per second; this happens without a driver too.
  p.out8(0x40, 0);
  p.out8(0x40, 0);
}

void music_toggle(Program& p) {
  if (!p.fx.fx_present) return;
  if (p.music.music_on != 0) {
    p.music.music_on = 0;
    fx(p, kSilent);
  } else {
    p.music.music_on = 1;
    fx(p, kAudible);
  }
  config_set(p, "MUSIK", p.music.music_on);
}

void fx_unload(Program& p) {
  // The driver is called unconditionally, so the caller must have tested fx_present.
  fx(p, kStopAll);
  define_handlers(p);
  p.music.free_hook_chain = rt::dos_get_vector(p.bus, 0x21);
  // The hook must be in place before kRemoveSelf, so that the driver's own call to free memory
  // passes through it.
  rt::dos_set_vector(p.bus, 0x21, p.music.free_hook);
  fx(p, kRemoveSelf);
  rt::dos_set_vector(p.bus, 0x21, p.music.free_hook_chain);
}

}  // namespace zolk
