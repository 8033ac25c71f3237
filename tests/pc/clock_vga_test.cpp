/*
 * Drives a simulated PC through its ports, memory and interrupt vectors, then reads the outcome
 * back from its display, timer and trace. Apart from two checks of palette data, every test builds
 * its own machine, so no state passes between tests. Time is virtual: it moves when a loop polls
 * port 0x3DA or a test calls advance_to, and timer interrupts run the installed counter routine as
 * their due ticks go by.
 */
#include <gtest/gtest.h>

#include "anim/palette_fx.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/vga.h"

namespace {

// The retrace wait the program uses: leave a retrace under way, then wait for the next.
void wait_retrace(pc::Machine& m) {
  // Without this first loop, a second call made during the same retrace would return at once. Both
  // loops end only because reading the port moves the virtual clock on.
  while (m.in8(0x3DA) & 8) {
  }
  while (!(m.in8(0x3DA) & 8)) {
  }
}

TEST(Vga, RetraceWaitsAdvanceOneRetraceEachAndReturnAtItsStart) {
  pc::Machine m({});
  for (int i = 1; i <= 70; ++i) {
    wait_retrace(m);
    ASSERT_EQ(m.vga().retrace_count(), static_cast<uint64_t>(i));
    ASSERT_EQ(m.clock().now(), pc::Vga::retrace_start_tick(static_cast<uint64_t>(i)));
  }
  // 70 retraces at 70.086 Hz are just under one second.
  EXPECT_NEAR(static_cast<double>(m.clock().now()) / pc::kPitHz, 70 / 70.086, 1e-4);
}

TEST(Vga, DacTakesSixBitValuesThroughItsPorts) {
  pc::Machine m({});
  m.out8(0x3C8, 250);
  for (int v : {0x7F, 0x01, 0x3F, 0x20, 0x21, 0x22}) m.out8(0x3C9, static_cast<uint8_t>(v));
  // The DAC keeps six bits, so 0x7F is stored as 0x3F. The index moves on after three values,
  // which puts the last three in entry 251.
  EXPECT_EQ(m.vga().dac()[250 * 3], 0x3F);
  EXPECT_EQ(m.vga().dac()[250 * 3 + 1], 0x01);
  EXPECT_EQ(m.vga().dac()[251 * 3 + 2], 0x22);
  m.out8(0x3C7, 251);
  EXPECT_EQ(m.in8(0x3C9), 0x20);
}

TEST(Vga, ASnapshotIntoAFrameInUseLeavesNothingOfItsOldContents) {
  pc::Machine m({});
  // The old contents: another mode, screen, palette, text size and cursor, the cursor hidden.
  m.vga().set_mode(3);
  m.memory().write8(0xB8000 + 10, 'x');
  m.memory().write8(0xA0000 + 5, 9);
  // BIOS data area: 0x44A holds the columns, 0x450 and 0x451 the cursor's column and row, 0x484
  // the last row number, so 49 below gives 50 rows.
  m.memory().write8(0x44A, 40);
  m.memory().write8(0x450, 7);
  m.out8(0x3C8, 4);
  m.out8(0x3C9, 33);
  pc::Frame reused = m.vga().snapshot();
  reused.cursor_visible = false;
  // Now a graphics screen a retrace later, everything else changed too.
  while (!(m.in8(0x3DA) & 8)) {
  }
  m.vga().set_mode(0x13);
  m.memory().write8(0xA0000 + 5, 200);
  m.memory().write8(0xA0000 + 63999, 1);
  m.memory().write8(0xB8000 + 10, 'y');
  m.memory().write8(0x44A, 80);
  m.memory().write8(0x484, 49);
  m.memory().write8(0x450, 3);
  m.memory().write8(0x451, 12);
  m.out8(0x3C8, 4);
  m.out8(0x3C9, 1);
  // No port is read between the two snapshots, so both describe the same moment and any difference
  // is a leftover in the reused frame.
  m.vga().snapshot_into(reused);
  const pc::Frame fresh = m.vga().snapshot();
  EXPECT_EQ(fresh.retrace, 1u);
  EXPECT_FALSE(fresh.text);
  EXPECT_EQ(fresh.pixels[5], 200);
  EXPECT_EQ(fresh.rows, 50);
  EXPECT_EQ(fresh.dac[12], 1);
  EXPECT_TRUE(reused == fresh);
}

TEST(Vga, DacToEightBitConversionCoversTheRange) {
  for (uint8_t v = 0; v < 64; ++v) {
    uint8_t c = pc::dac_to_8bit(v);
    EXPECT_EQ(c >> 2, v);
    // The top two bits are repeated at the bottom so the range reaches 255: 32 becomes 130, and
    // 130 & 3 is 2, which is 32 >> 4.
    EXPECT_EQ(c & 3, v >> 4);
  }
  EXPECT_EQ(pc::dac_to_8bit(63), 255);
}

TEST(Vga, DefaultPaletteHasTheStandardLandmarks) {
  const auto& p = pc::vga_default_palette();
  auto rgb = [&p](int i) { return std::array<int, 3>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
  EXPECT_EQ(rgb(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(31), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(32), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(rgb(40), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(rgb(48), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(rgb(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(rgb(255), (std::array<int, 3>{0, 0, 0}));
}

TEST(Pit, ReloadValueSetsTheTimerInterruptRate) {
  pc::Machine m({});
  int ticks = 0;
  m.define_routine(
      {0x1234, 0}, [&ticks](pc::Regs&) { ++ticks; }, "counter");
  m.set_vector(0x08, {0x1234, 0});
  // The port takes the low byte, then the high byte: 0xDC twice makes 0xDCDC, or 56540.
  m.out8(0x40, 0xDC);
  m.out8(0x40, 0xDC);
  EXPECT_EQ(m.pit().reload(), 0xDCDC);
  m.clock().advance_to(pc::kPitHz * 10);
  // The first interrupt still comes at the old period (65536), the rest at 56540 ticks.
  EXPECT_EQ(ticks, 1 + static_cast<int>((pc::kPitHz * 10 - 65536) / 56540));
  EXPECT_EQ(m.trace().seq(pc::trace_key::kTimerWrites), (std::vector<uint32_t>{0xDCDC}));
}

TEST(Machine, InterruptsHeldBackWhileDisabled) {
  pc::Machine m({});
  int ticks = 0;
  m.define_routine(
      {0x1234, 0}, [&ticks](pc::Regs&) { ++ticks; }, "counter");
  m.set_vector(0x08, {0x1234, 0});
  m.cli();
  // One period of 65536 ticks ends within 70000, so exactly one interrupt is waiting when sti()
  // delivers it.
  m.clock().advance_to(70000);
  EXPECT_EQ(ticks, 0);
  m.sti();
  EXPECT_EQ(ticks, 1);
}

TEST(Machine, VectorsCanBeSavedReplacedAndChained) {
  pc::Machine m({});
  std::vector<int> order;
  pc::FarPtr first = m.allocate_routine(
      [&order](pc::Regs& r) {
        order.push_back(1);
        r.ax = 7;
      },
      "first");
  m.set_vector(0x60, first);
  pc::FarPtr saved = m.vector(0x60);
  m.define_routine(
      {0x2000, 0x10},
      [&](pc::Regs& r) {
        order.push_back(2);
        // Passing on the same registers lets the AX set by the first routine reach the int86
        // caller.
        m.call_far(saved, r);
      },
      "second");
  m.set_vector(0x60, {0x2000, 0x10});
  pc::Regs r = m.int86(0x60);
  EXPECT_EQ(r.ax, 7);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

int divide(int a, int b) {
  // The volatile read stops the compiler from working out the division in advance, so it really
  // happens at run time.
  volatile int divisor = b;
  return a / divisor;
}

TEST(Machine, HostDivideErrorIsDispatchedThroughVectorZero) {
  pc::Machine m({});
  m.set_program_image({0x1000, 0x1010, 0x9000});
  pc::Regs seen;
  bool trapped = false;
  m.define_routine(
      {0x1010, 0x40},
      [&](pc::Regs& r) {
        seen = r;
        trapped = true;
      },
      "trap");
  m.set_vector(0, {0x1010, 0x40});
  int result = m.run_with_divide_trap([] { return divide(100, 0); });
  EXPECT_TRUE(trapped);
  // The handler returns normally, and -1 stands in for the quotient that was never produced.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(seen.cs, 0x1010);
  // And a later body runs normally.
  EXPECT_EQ(m.run_with_divide_trap([] { return divide(6, 3); }), 2);
}

}  // namespace
