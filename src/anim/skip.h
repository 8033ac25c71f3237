// The skip: one resumption point for the whole title sequence. A routine arms
// skip_checkpoint around the work a key may cut short; raise_skip abandons every routine
// between the raiser and the armer and resumes at the armer, whose own variables keep the
// values they had at that moment. The skip travels as a C++ exception, so routines that are
// abandoned release what they hold through their destructors (ParaBlockHold).
#pragma once

#include <cstdint>
#include <functional>

#include "pc/memory.h"

namespace zolk {

struct Program;

// What raise_skip throws; only the checkpoint armed with the same token catches it.
struct SkipRaised {
  uint32_t token;
};

// Arms the checkpoint here and runs `body`. Returns 0 when the body ran to its end, non-zero
// when a skip came back here. While the body runs, this is the one place a skip leads to
// (a checkpoint armed inside the body takes over until its own body ends).
int skip_checkpoint(Program& p, const std::function<void()>& body);
[[noreturn]] void raise_skip(Program& p);

// The key poll of every playing loop: takes one waiting key, if any; 'm' or 'M' toggles the
// music, any other key raises the skip.
void poll_skip_key(Program& p);
// Takes a waiting key from the keyboard BIOS: its ASCII byte, or scan code x 256 when that is
// 0. Returns -1 when no key is waiting.
int32_t take_waiting_key(Program& p);
inline bool is_music_key(int32_t key) { return key == 0x6D || key == 0x4D; }

// A ParaBlock held by a routine that a skip may abandon: released when the hold ends, or
// earlier with free().
class ParaBlockHold {
 public:
  ParaBlockHold(Program& p, pc::FarPtr block) : p_(p), block_(block) {}
  ~ParaBlockHold();
  ParaBlockHold(const ParaBlockHold&) = delete;
  ParaBlockHold& operator=(const ParaBlockHold&) = delete;

  pc::FarPtr get() const { return block_; }
  // Frees the block now.
  void free();

 private:
  Program& p_;
  pc::FarPtr block_;
};

}  // namespace zolk
