/*
 * Ends the program with a message. The fail routines and the divide trap share one path:
 * fatal_prepare silences the music and switches to text mode, print writes the text, and
 * fatal_finish waits for a key, removes the music driver and leaves through Runtime::exit. The
 * critical error trap is different: it only gives DOS an answer and lets the program go on.
 */
#include "sys/fatal.h"

#include <algorithm>
#include <initializer_list>

#include "app/program.h"
#include "gfx/console.h"
#include "rt/dos_calls.h"
#include "rt/format.h"
#include "rt/runtime.h"
#include "sound/music.h"

namespace zolk {

namespace {

constexpr uint16_t kMessageBufferBytes = 256;

// Formats like printf and writes the text through the console, piece by piece.
void print(Program& p, std::string_view fmt, std::initializer_list<rt::FormatArg> args) {
  // The console takes a far pointer, so text has to pass through the program's own memory. The
  // buffer is reserved once and kept.
  if (p.fatal.message_buffer.is_null()) p.fatal.message_buffer = p.rt.static_alloc(kMessageBufferBytes + 1);
  rt::format_to(
      [&p](const char* text, uint16_t length) {
        // Longer pieces go out in parts: 600 characters as 256, 256 and 88.
        while (length > 0) {
          auto n = std::min<uint16_t>(length, kMessageBufferBytes);
          p.mem().copy_in(p.fatal.message_buffer.linear(), text, n);
          console_write_n(p, p.fatal.message_buffer, n);
          text += n;
          length = static_cast<uint16_t>(length - n);
        }
      },
      fmt, args);
}

[[noreturn]] void fail(Program& p, int code, std::string_view fmt,
                       std::initializer_list<rt::FormatArg> args) {
  fatal_prepare(p);
  print(p, fmt, args);
  fatal_finish(p, code);
}

void divide_trap(Program& p, const pc::Regs& r) {
  fatal_prepare(p);
  // Relative to the code segment, the address does not depend on where the program was loaded:
  // offset 0150h in that segment prints as 0000:0150.
  pc::FarPtr at{static_cast<uint16_t>(r.cs - p.rt.code_seg()), r.ip};
  print(p, "Division durch 0 bei %p\r\n", {at});
  fatal_finish(p, kExitTrap);
}

void critical_error_trap(Program& p, pc::Regs& r) {
  uint8_t answer;
  // INT 24h passes the error code in the low byte of DI and expects the action in AL. Action 3
  // exists from DOS 3 on, hence the version test.
  if ((r.di & 0xFF) == 9) answer = 1;           // printer out of paper: retry
  else answer = p.rt.dos_major() >= 3 ? 3 : 0;  // fail the call (ignore under DOS 2)
  r.set_al(answer);
}

}  // namespace

void fail_file_not_found(Program& p, std::string_view name) {
  fail(p, kExitFileProblem, "%s: Datei nicht gefunden\n\r", {name});
}

void fail_file_damaged(Program& p, std::string_view name) {
  fail(p, kExitFileProblem, "%s: Datei fehlerhaft\n\r", {name});
}

void fail_out_of_memory(Program& p, uint16_t needed_bytes) {
  uint32_t available = p.rt.farcoreleft();
  // 94h is the o umlaut in the PC's character set.
  fail(p, kExitOutOfMemory,
       "Zuwenig Speicher\n\rBen\x94tigter Speicher: %u Bytes\n\rVorhandener Speicher: %lu Bytes\n\r",
       {uint32_t{needed_bytes}, available});
}

void fail_variable_missing(Program& p, std::string_view name) {
  fail(p, kExitVariableMissing, "Variable \"%s\" in \"ZOLKVAR.DAT\" nicht gefunden\n\r", {name});
}

void fatal_prepare(Program& p) {
  music_stop(p);
  p.console.text_attr = 7;
  set_text_mode(p, 3);
}

void fatal_finish(Program& p, int code) {
  // Waits for a key, since the mode change that follows clears the message from the screen.
  p.int86(0x16, pc::Regs{.ax = 0x0000});
  p.int86(0x10, pc::Regs{.ax = 0x0013});
  // Must come before exit, which throws and does not return here.
  if (p.fx.fx_present) fx_unload(p);
  p.rt.exit(code);
}

void divide_trap_install(Program& p) {
  pc::FarPtr trap = p.rt.define_routine([&p](pc::Regs& r) { divide_trap(p, r); }, "divide_trap");
  // Vector 0 is the processor's divide error. Installing twice without removing would save the
  // trap's own address and lose the original.
  p.fatal.saved_divide_vector = p.mem().read_far({0, 0});
  p.mem().write_far({0, 0}, trap);
}

void divide_trap_remove(Program& p) { p.mem().write_far({0, 0}, p.fatal.saved_divide_vector); }

void critical_error_install(Program& p) {
  pc::FarPtr trap =
      p.rt.define_routine([&p](pc::Regs& r) { critical_error_trap(p, r); }, "critical_error_trap");
  // DOS restores this vector from the PSP when the program ends, so it needs no counterpart for
  // removal.
  rt::dos_set_vector(p.bus, 0x24, trap);
}

}  // namespace zolk
