/*
 * Exercises expanded memory from start-up detection to mapping pages, with a driver that the
 * machine's configuration switches on or off. Each test builds its own machine over a temporary
 * directory and runs detection before it allocates, maps or frees, since those calls answer -1
 * when no driver was detected. Results are also checked from outside the program: in the trace of
 * driver calls, in page-frame memory and through a recorder chained into interrupt 67h.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "data/ems.h"
#include "pc/ems_driver.h"
#include "support/fixture.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

pc::MachineConfig config(const TempDir& dir, bool ems) {
  pc::MachineConfig c = testing_support::config_for(dir);
  c.ems = ems;
  c.ems_pages = 8;
  return c;
}

const std::vector<uint32_t>& ems_calls(ProgramOnMachine& lp) {
  return lp.machine.trace().seq(pc::trace_key::kEmsCalls);
}

TEST(Ems, DetectFindsTheDriverAndItsFrameAtStartUp) {
  TempDir dir;
  ProgramOnMachine lp(config(dir, true));
  lp.p().rt.run_startup_hooks();
  EXPECT_EQ(lp.p().ems.ems_present, 1);
  EXPECT_EQ(lp.p().ems.ems_frame, pc::EmsDriver::kFrameSeg);
  // 46h asks for the driver's version and 41h for its page-frame segment; the exact list also
  // fixes their order.
  EXPECT_EQ(ems_calls(lp), (std::vector<uint32_t>{0x46, 0x41}));
  // Priority 0, after the text-memory segment and before the mouse reset.
  const auto& log = lp.p().rt.hook_log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "startup:text_segment");
  EXPECT_EQ(log[1], "startup:ems_detect");
  EXPECT_EQ(log[2], "startup:pointer_startup");
}

TEST(Ems, NoDriverMeansNoCallsAndFailures) {
  TempDir dir;
  ProgramOnMachine lp(config(dir, false));
  zolk::ems_detect(lp.p());
  EXPECT_EQ(lp.p().ems.ems_present, 0);
  EXPECT_EQ(zolk::ems_alloc(lp.p(), 4), -1);
  EXPECT_EQ(zolk::ems_map_pages(lp.p(), 1, 0, 4), -1);
  EXPECT_EQ(zolk::ems_save_map(lp.p(), 1), -1);
  EXPECT_EQ(zolk::ems_restore_map(lp.p(), 1), -1);
  EXPECT_EQ(zolk::ems_free(lp.p(), 1), -1);
  EXPECT_TRUE(ems_calls(lp).empty());
}

TEST(Ems, ADeviceNameDifferingInItsLastCharacterCountsAsAbsent) {
  TempDir dir;
  ProgramOnMachine lp(config(dir, true));
  // The eight-character device name starts at offset 0Ah of the driver's segment, so 11h holds its
  // last character.
  lp.machine.memory().write8(pc::FarPtr{pc::EmsDriver::kDriverSeg, 0x11}, '1');  // "EMMXXXX1"
  zolk::ems_detect(lp.p());
  EXPECT_EQ(lp.p().ems.ems_present, 0);
  EXPECT_TRUE(ems_calls(lp).empty());
  EXPECT_EQ(zolk::ems_alloc(lp.p(), 1), -1);
}

TEST(Ems, AFailingVersionCallCountsAsAbsent) {
  TempDir dir;
  ProgramOnMachine lp(config(dir, true));
  // A handler in the driver's segment (so the name is found) that fails every call.
  const pc::FarPtr failing{pc::EmsDriver::kDriverSeg, 0x0080};
  // EMS calls return their status in AH, with 0 for success, so 80h makes the version call fail.
  lp.machine.define_routine(
      failing, [](pc::Regs& r) { r.set_ah(0x80); }, "failing ems");
  lp.machine.set_vector(0x67, failing);
  zolk::ems_detect(lp.p());
  EXPECT_EQ(lp.p().ems.ems_present, 0);
  EXPECT_EQ(lp.p().ems.ems_frame, 0);
}

TEST(Ems, MapPagesMapsConsecutiveLogicalPagesInOrderAndStopsAtAFailure) {
  TempDir dir;
  ProgramOnMachine lp(config(dir, true));
  zolk::Program& p = lp.p();
  zolk::ems_detect(p);
  const int32_t h = zolk::ems_alloc(p, 6);
  ASSERT_NE(h, -1);
  EXPECT_EQ(zolk::ems_alloc(p, 3), -1);  // 2 pages left
  const auto handle = static_cast<uint16_t>(h);

  // Chain a recorder in front of the driver.
  std::vector<std::tuple<int, int, int>> maps;
  // Fetched before the vector is replaced; otherwise the recorder would call itself.
  const pc::FarPtr driver = lp.machine.vector(0x67);
  lp.machine.define_routine(
      {0x0FF0, 0},
      [&](pc::Regs& r) {
        // Function 44h takes the physical page in AL, the logical page in BX and the handle in DX.
        // Recording on the way in also catches a mapping that then fails.
        if (r.ah() == 0x44) maps.emplace_back(r.al(), r.bx, r.dx);
        lp.machine.call_far(driver, r);
      },
      "ems recorder");
  lp.machine.set_vector(0x67, {0x0FF0, 0});

  // Tag each logical page through physical page 0.
  for (uint16_t page = 0; page < 6; ++page) {
    ASSERT_EQ(zolk::ems_map_pages(p, handle, page, 1), 0);
    lp.machine.memory().write8(pc::FarPtr{p.ems.ems_frame, 0}, static_cast<uint8_t>(0x50 + page));
  }
  maps.clear();
  EXPECT_EQ(zolk::ems_map_pages(p, handle, 2, 4), 0);
  EXPECT_EQ(maps, (std::vector<std::tuple<int, int, int>>{{0, 2, h}, {1, 3, h}, {2, 4, h}, {3, 5, h}}));
  // Physical pages lie 4000h bytes apart in the frame, so k = 3 reads offset C000h, where logical
  // page 5 shows its tag 55h.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(lp.machine.memory().read8(pc::FarPtr{p.ems.ems_frame, static_cast<uint16_t>(k * 0x4000)}),
              0x52 + k);

  maps.clear();
  EXPECT_EQ(zolk::ems_map_pages(p, handle, 4, 4), -1);  // logical page 6 does not exist
  // Pages 4 and 5 succeed, the try at 6 fails, and the fourth page is not tried.
  EXPECT_EQ(maps.size(), 3u);
  EXPECT_EQ(lp.machine.memory().read8(pc::FarPtr{p.ems.ems_frame, 0x4000}),
            0x55);  // mapped before the failure

  EXPECT_EQ(zolk::ems_save_map(p, handle), 0);
  // A handle holds one saved map at a time, so a second save fails until a restore releases the
  // first.
  EXPECT_EQ(zolk::ems_save_map(p, handle), -1);
  EXPECT_EQ(zolk::ems_restore_map(p, handle), 0);
  EXPECT_EQ(zolk::ems_free(p, handle), 0);
  EXPECT_EQ(zolk::ems_free(p, handle), -1);
}

}  // namespace
