#include "anim/skip.h"

#include <stdexcept>

#include "app/program.h"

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

ParaBlockHold::~ParaBlockHold() { free(); }

void ParaBlockHold::free() {
  if (block_.is_null()) return;
  para_free(p_, block_);
  block_ = {};
}

}  // namespace zolk
