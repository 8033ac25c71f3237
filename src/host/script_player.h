// Delivers a key script, or a run's input log, to a machine at its retraces: keys into the BIOS
// keyboard buffer, mouse movements and buttons to the mouse driver (ignored without one). A
// blocking key read with no scripted key left gets Enter at a later retrace (the next one unless
// told; never when told 0), so a scripted run never waits forever.
//
// The events are kept by reference and may grow at the end while the run goes on (a live run's
// input, stamped with the retrace it is due at): the window, the page and the headless runner
// hand input to the machine the same way, so replaying the log gives the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/key_script.h"

namespace pc {
class Machine;
}

namespace host {

class ScriptPlayer {
 public:
  // Called at each retrace after the input due then (tests look at the machine there).
  using Probe = std::function<void(uint64_t retrace)>;

  // `events` sorted by retrace, kept by reference; input due at retrace 0 is delivered now.
  ScriptPlayer(pc::Machine& machine, const std::vector<ScriptEvent>& events, Probe probe = {},
               uint64_t enter_after_retraces = 1);

  // At the start of retrace `n`.
  void on_retrace(uint64_t n);

 private:
  void deliver(uint64_t n);
  bool keys_left() const;

  pc::Machine& m_;
  const std::vector<ScriptEvent>& events_;
  Probe probe_;
  size_t next_ = 0;
  uint64_t enter_after_retraces_;
  bool enter_pending_ = false;
  uint64_t enter_at_ = 0;  // the retrace the pending Enter is pushed at, once known
};

}  // namespace host
