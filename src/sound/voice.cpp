/*
 * Plays speech by far calls into the driver segment of the program's image. voice_init comes
 * first: it gives the driver the address of the word that voice_status later reads.
 */
#include "sound/voice.h"

#include "app/program.h"
#include "rt/runtime.h"

namespace zolk {

namespace {
constexpr uint16_t kVocHeaderBytes = 26;

pc::FarPtr status_word(Program& p) {
  // Reserved zeroed on first use, so the status reads 0 if the driver never received the address.
  if (p.voice.voice_status.is_null()) p.voice.voice_status = p.rt.static_alloc(2);
  return p.voice.voice_status;
}
}  // namespace

uint16_t voice_driver(Program& p, uint16_t function, uint16_t ax, pc::FarPtr es_di) {
  pc::Regs r{.ax = ax, .bx = function, .di = es_di.off, .ds = p.rt.data_seg(), .es = es_di.seg};
  p.bus.call_far(rt::Runtime::voice_driver_entry(p.rt.image()), r);
  return r.ax;
}

void voice_init(Program& p) {
  // A non-zero answer ends the set-up here.
  if (voice_driver(p, 3) != 0) return;
  voice_driver(p, 4, 1);
  voice_driver(p, 5, 0, status_word(p));
}

void voice_play(Program& p, pc::FarPtr data) {
  if (data.is_null()) return;
  // Skips the 26-byte file header, so the driver gets the address of the first data block.
  voice_driver(p, 6, 0, data + kVocHeaderBytes);
}

void voice_stop(Program& p) { voice_driver(p, 8); }

void voice_shutdown(Program& p) {
  voice_driver(p, 8);
  voice_driver(p, 9);
}

uint16_t voice_status(Program& p) { return p.mem().read16(status_word(p)); }

}  // namespace zolk
