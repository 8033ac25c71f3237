/*
 * Drives the program into its fatal endings and checks what the user sees, the exit code and the
 * state the machine is left in. Most cases plant the error in a startup hook, so that it strikes
 * inside run() and passes through the program's own error handling. A key is queued beforehand
 * where the message waits for one. The later cases call the handlers directly, one recording the
 * interrupts around a message and one raising critical errors under two DOS versions.
 */
#include <gtest/gtest.h>

#include "gfx/console.h"
#include "host/boot.h"
#include "pc/bios_video.h"
#include "rt/dos_calls.h"
#include "sound/sound_program_fixture.h"
#include "support/fixture.h"
#include "sys/fatal.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

// Each cell is two bytes with the character first, hence the step of 2. On a blank row
// find_last_not_of gives npos, which plus 1 wraps to 0 and yields an empty string.
std::string text_row(const pc::Machine& m, int row) {
  const auto& cells = const_cast<pc::Machine&>(m).device<pc::BiosVideo>().report_text_screen().cells;
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(cells[(row * 80 + c) * 2]));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

int divide_by(int a, int b) {
  // Volatile makes the compiler read the divisor at run time, so it cannot work out the division
  // by the constant 0 in advance.
  volatile int divisor = b;
  return a / divisor;
}

TEST(Fatal, DivisionByZeroInsideTheProgramPrintsAFirstSegmentAddress) {
  TempDir dir;
  ProgramOnMachine lp(testing_support::config_for(dir));
  lp.machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
  lp.p().rt.add_startup_hook(250, "divide", [] {
    volatile int sink = divide_by(100, 0);
    (void)sink;
  });
  int code = lp.p().run();
  EXPECT_EQ(code, 10);
  std::string row = text_row(lp.machine, 0);
  ASSERT_EQ(row.rfind("Division durch 0 bei 0000:", 0), 0u) << row;
  // The offset depends on where the division lies, so only its width of four characters is
  // checked.
  EXPECT_EQ(row.size(), std::string("Division durch 0 bei 0000:XXXX").size());
  // Byte 0x449 is the BIOS's current video mode: the program ends back in mode 13h, not in the
  // text mode of the message.
  EXPECT_EQ(lp.machine.memory().read8(0x449), 0x13);
}

TEST(Fatal, TextOutputInGraphicsModeEndsWithTheCrtMessage) {
  TempDir dir;
  ProgramOnMachine lp(testing_support::config_for(dir));
  std::string err;
  // Handle 2 is standard error; output to other handles is left out of the comparison.
  lp.machine.device<pc::Dos>().set_output_sink([&err](uint16_t h, std::string_view b) {
    if (h == 2) err.append(b);
  });
  lp.p().rt.add_startup_hook(250, "write", [&lp] {
    lp.p().int86(0x10, pc::Regs{.ax = 0x0013});
    zolk::console_write(lp.p(), lp.p().far_string("hallo"));
  });
  EXPECT_EQ(lp.p().run(), 10);
  EXPECT_EQ(err, "CRT-Grafikroutinen nicht initialisiert!\r\n");
}

TEST(Fatal, OutOfMemoryMessageShowsTheNeededSizeUnsigned) {
  TempDir dir;
  ProgramOnMachine lp(testing_support::config_for(dir));
  lp.machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
  // 0xFFFF would print as -1 if the size were taken as a signed word.
  lp.p().rt.add_startup_hook(250, "oom", [&lp] { zolk::fail_out_of_memory(lp.p(), 0xFFFF); });
  EXPECT_EQ(lp.p().run(), 2);
  // \x94 is the o umlaut in the PC's code page 437.
  EXPECT_EQ(text_row(lp.machine, 1), "Ben\x94tigter Speicher: 65535 Bytes");
  EXPECT_EQ(text_row(lp.machine, 3), "");
}

// The steps around a message, in order, with the FX driver present: music off and the timer
// back to its standard rate, text mode 3, the key, mode 13h, then the driver removed.
TEST(Fatal, StepsAroundTheMessageComeInOrder) {
  sound_testing::SoundProgram s({}, sound_testing::StandInDriver{});
  pc::Machine& m = s.machine();
  ASSERT_EQ(s.p().fx.fx_present, 1);
  std::vector<std::string> events;
  auto timer_writes = [&m] { return m.trace().seq(pc::trace_key::kTimerWrites).size(); };
  size_t timer_seen = timer_writes();
  // Puts a recording routine in front of a vector's present handler, then passes the call on so
  // the program still works. Each hook needs a segment of its own, since its routine sits at
  // offset 0 there.
  auto chain = [&](uint8_t vector, uint16_t seg, const char* what) {
    const pc::FarPtr next = m.vector(vector);
    m.define_routine(
        {seg, 0},
        [&, next, what, vector](pc::Regs& r) {
          // Timer writes raise no interrupt, so they are noticed at the next hooked call and
          // listed before it. Several writes in between give one entry, holding the last value.
          if (timer_writes() != timer_seen) {
            events.push_back("timer " + std::to_string(m.trace().seq(pc::trace_key::kTimerWrites).back()));
            timer_seen = timer_writes();
          }
          char buf[24];
          std::snprintf(buf, sizeof buf, "%s %04X", what, r.ax);
          // Other video and keyboard calls are dropped to keep the list to the mode changes and
          // the key wait; FX driver calls are all kept.
          if (r.ax == 0x0000 || r.ax == 0x0003 || r.ax == 0x0013 || vector == 0x64) events.push_back(buf);
          m.call_far(next, r);
        },
        what);
    m.set_vector(vector, {seg, 0});
  };
  chain(0x10, 0x0FE0, "int10");
  chain(0x16, 0x0FE1, "int16");
  chain(0x64, 0x0FE2, "fx");
  m.device<pc::BiosKeyboard>().push_key(0x1C0D);
  try {
    zolk::fail_file_damaged(s.p(), "introgra/intropic.pic");
    ADD_FAILURE() << "returned";
  } catch (const rt::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  // A timer value of 0 stands for the full count of 65536, the standard rate. The numbers after
  // the interrupt names are AX in hex.
  const std::vector<std::string> expected = {"fx 0003",    "timer 0", "int10 0003", "int16 0000",
                                             "int10 0013", "fx 0005", "fx 0013"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(text_row(m, 0), "introgra/intropic.pic: Datei fehlerhaft");
}

TEST(Fatal, CriticalErrorTrapFailsTheCallUnderDos3AndIgnoresUnderDos2) {
  for (uint8_t major : {uint8_t{5}, uint8_t{2}}) {
    TempDir dir;
    pc::MachineConfig config = testing_support::config_for(dir);
    // Opening a file on a drive that is not ready is what makes DOS raise the critical error.
    config.not_ready_drives = "A";
    pc::Machine m(config);
    m.device<pc::Dos>().set_version_major(major);
    zolk::Program p(m, host::load_program(m, ""));
    zolk::critical_error_install(p);
    pc::Regs r{.ax = 0x3D00};
    pc::FarPtr name = p.far_string("A:\\X.DAT");
    r.ds = name.seg;
    r.dx = name.off;
    m.intr(0x21, r);  // returns instead of ending the program with a system prompt
    EXPECT_TRUE(r.carry) << int{major};
    if (major >= 3) {
      // 53h is the DOS error code for a call failed by the INT 24h handler.
      EXPECT_EQ(r.ax, 0x53);
    }
    // The answers by error code: retry when the printer is out of paper, else fail or ignore.
    for (uint16_t code : {uint16_t{9}, uint16_t{2}, uint16_t{0x0C}}) {
      // DOS passes the error code in the low byte of DI and takes the answer from AL: 0 ignore, 1
      // retry, 3 fail. Code 9 expects 1 under both versions.
      pc::Regs e{.ax = 0x1A00, .di = code};
      m.intr(0x24, e);
      EXPECT_EQ(e.al(), code == 9 ? 1 : (major >= 3 ? 3 : 0)) << int{major} << " code " << code;
    }
  }
}

}  // namespace
