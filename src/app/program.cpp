/*
 * Builds the program's state and takes it from the start-up hooks to an exit code. The constructor
 * only sets up the runtime and registers the hooks; run() has them called, enters the main routine
 * and turns the ProgramExit that ends it into the code for rt.finish.
 */
#include "app/program.h"

#include "data/ems.h"
#include "data/pack.h"
#include "gfx/console.h"
#include "input/pointer.h"
#include "rt/runtime.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "sound/voice.h"
#include "sys/fatal.h"

namespace zolk {

Program::Program(pc::Bus& b, const pc::ProgramImage& image) : bus(b), rt(b, image) { register_hooks(); }

pc::FarPtr Program::far_string(std::string_view s) {
  auto it = strings_.find(s);
  if (it != strings_.end()) return it->second;
  // One byte more for the NUL; the 16-bit size limits a text to 65534 bytes. The pointer is kept
  // in strings_, so a repeated text costs no further static data.
  pc::FarPtr at = rt.static_alloc(static_cast<uint16_t>(s.size() + 1));
  mem().write_cstr(at, std::string(s));
  strings_.emplace(std::string(s), at);
  return at;
}

// Start-up work runs in ascending priority, exit work in descending priority; hooks of equal
// priority run in the order listed here.
void Program::register_hooks() {
  rt.add_startup_hook(0, "text_segment", [this] { text_segment_startup(*this); });
  rt.add_startup_hook(0, "ems_detect", [this] { ems_detect(*this); });
  rt.add_startup_hook(0, "pointer_startup", [this] { pointer_startup(*this); });
  rt.add_startup_hook(10, "redirector_save", [this] { redirector_save(*this); });
  rt.add_startup_hook(100, "pointer_callback", [this] { pointer_install_callback(*this); });
  rt.add_startup_hook(100, "fx_detect", [this] { fx_detect(*this); });
  rt.add_startup_hook(200, "divide_trap_install", [this] { divide_trap_install(*this); });

  rt.add_exit_hook(200, "divide_trap_remove", [this] { divide_trap_remove(*this); });
  rt.add_exit_hook(110, "voice_shutdown", [this] { voice_shutdown(*this); });
  rt.add_exit_hook(0, "pointer_shutdown", [this] { pointer_shutdown(*this); });
}

int Program::run() {
  int code = 0;
  try {
    bus.run_with_divide_trap([this]() -> int {
      rt.run_startup_hooks();
      // rt.exit does not return, which is why the lambda has no return statement; the exit is
      // caught below, outside the divide trap.
      rt.exit(main_routine(*this));
    });
  } catch (const rt::ProgramExit& e) {
    code = e.code;
  }
  return rt.finish(code);
}

}  // namespace zolk
