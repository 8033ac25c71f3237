/*
 * Carries a key press from a playing loop back to the checkpoint armed last, as an exception
 * matched by token. Checkpoints nest: each takes a new token and puts the outer one back on
 * leaving.
 */
#include "anim/skip.h"

#include <stdexcept>

#include "app/program.h"
#include "data/loader.h"
#include "sound/music.h"

namespace zolk {

int skip_checkpoint(Program& p, const std::function<void()>& body) {
  SkipState& s = p.skip;
  const uint32_t outer = s.armed;
  const uint32_t mine = ++s.last_token;
  s.armed = mine;
  // Whichever way the body is left, the place armed before it is the target again.
  struct Restore {
    SkipState& s;
    uint32_t outer;
    ~Restore() { s.armed = outer; }
  } restore{s, outer};
  try {
    body();
  } catch (const SkipRaised& skip) {
    if (skip.token != mine) throw;
    return 1;
  }
  return 0;
}

void raise_skip(Program& p) {
  if (p.skip.armed == 0) throw std::logic_error("raise_skip without an armed skip_checkpoint");
  throw SkipRaised{p.skip.armed};
}

int32_t take_waiting_key(Program& p) {
  pc::Regs r;
  // Service 1 only looks, setting the zero flag when no key waits; service 0 removes the key and
  // would block without one.
  r.ax = 0x0100;
  r = p.int86(0x16, r);
  if (r.zero) return -1;
  r.ax = 0x0000;
  r = p.int86(0x16, r);
  return r.al() != 0 ? r.al() : r.ax;
}

void poll_skip_key(Program& p) {
  const int32_t key = take_waiting_key(p);
  if (key < 0) return;
  if (is_music_key(key)) {
    music_toggle(p);
    return;
  }
  raise_skip(p);
}

ParaBlockHold::~ParaBlockHold() { free(); }

void ParaBlockHold::free() {
  if (block_.is_null()) return;
  para_free(p_, block_);
  // Cleared so that the destructor does not free the block again after an early free().
  block_ = {};
}

}  // namespace zolk
