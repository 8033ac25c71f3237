/*
 * Drives the expanded memory driver the way a DOS program does, through INT 67h with the function
 * number in AH and the status back in AH. Each test builds its own machine, usually with a small
 * page count so that the limits are easy to reach. Handles from alloc() go into map() and into the
 * free, save and restore calls. Tests that map pages write a tag through the page frame with
 * mark() and look for it later with marked(), which shows which logical page a physical page is
 * presenting.
 */
#include <gtest/gtest.h>

#include "pc/ems_driver.h"
#include "pc/machine.h"

namespace {

using pc::EmsDriver;
namespace st = pc::ems_status;

pc::MachineConfig with_pages(uint16_t pages) {
  pc::MachineConfig c;
  c.ems_pages = pages;
  return c;
}

// AH is overwritten here, so callers can pass an AL argument simply as .ax.
pc::Regs ems(pc::Machine& m, uint8_t function, pc::Regs r = {}) {
  r.set_ah(function);
  m.intr(0x67, r);
  return r;
}

uint16_t alloc(pc::Machine& m, uint16_t pages) {
  pc::Regs r = ems(m, 0x43, pc::Regs{.bx = pages});
  // EXPECT rather than ASSERT, since ASSERT needs a void function; after a failure the returned
  // handle means nothing.
  EXPECT_EQ(r.ah(), st::kOk);
  return r.dx;
}

uint8_t map(pc::Machine& m, uint8_t physical, uint16_t logical, uint16_t handle) {
  return ems(m, 0x44, pc::Regs{.ax = physical, .bx = logical, .dx = handle}).ah();
}

// With the frame at segment E000h and 16 KiB pages, physical page 2 at offset 10h is E0000h +
// 8000h + 10h = E8010h.
uint32_t frame_lin(uint8_t physical, uint32_t off = 0) {
  return pc::FarPtr{EmsDriver::kFrameSeg, 0}.linear() + physical * EmsDriver::kPageBytes + off;
}

// Marks a physical page with a pattern of its own (first, middle and last byte).
void mark(pc::Machine& m, uint8_t physical, uint8_t tag) {
  for (uint32_t off : {0u, 0x2000u, EmsDriver::kPageBytes - 1})
    m.memory().write8(frame_lin(physical, off), tag);
}
bool marked(pc::Machine& m, uint8_t physical, uint8_t tag) {
  for (uint32_t off : {0u, 0x2000u, EmsDriver::kPageBytes - 1})
    if (m.memory().read8(frame_lin(physical, off)) != tag) return false;
  return true;
}

TEST(EmsDriver, AnswersAtItsVectorWithDeviceNameVersionFrameAndPageCounts) {
  pc::Machine m(with_pages(24));
  const pc::FarPtr entry = m.vector(0x67);
  EXPECT_EQ(entry.seg, EmsDriver::kDriverSeg);
  // Programs detect an expanded memory manager by this name at offset 0Ah of the segment its
  // interrupt vector points to.
  EXPECT_EQ(m.memory().read_cstr({entry.seg, 0x0A}, 8), "EMMXXXX0");
  EXPECT_EQ(ems(m, 0x40).ah(), st::kOk);
  pc::Regs v = ems(m, 0x46);
  EXPECT_EQ(v.ah(), st::kOk);
  // BCD: version 3.2.
  EXPECT_EQ(v.al(), 0x32);
  pc::Regs f = ems(m, 0x41);
  EXPECT_EQ(f.ah(), st::kOk);
  EXPECT_EQ(f.bx, 0xE000);
  pc::Regs c = ems(m, 0x42);
  EXPECT_EQ(c.bx, 24);
  EXPECT_EQ(c.dx, 24);
  EXPECT_EQ(ems(m, 0x50).ah(), st::kUndefinedFunction);
  // The frame lies above conventional memory and reads FFh while nothing is mapped.
  EXPECT_GE(frame_lin(0), 640u * 1024);
  EXPECT_TRUE(marked(m, 0, 0xFF) && marked(m, 3, 0xFF));
  // The trace holds the function numbers in call order, the refused 50h included.
  EXPECT_EQ((m.trace().seq(pc::trace_key::kEmsCalls)), (std::vector<uint32_t>{0x40, 0x46, 0x41, 0x42, 0x50}));
}

TEST(EmsDriver, AbsentWithoutEmsInTheConfiguration) {
  pc::MachineConfig c;
  c.ems = false;
  pc::Machine m(c);
  EXPECT_EQ(m.find_device<EmsDriver>(), nullptr);
  EXPECT_NE(m.memory().read_cstr({m.vector(0x67).seg, 0x0A}, 8), "EMMXXXX0");
}

// Of 8 pages, 9 exceed the total, while 4 exceed just the 3 left after a takes 5, so the two
// refusals carry different codes. Freeing a brings the count back to 5, and taking 4 of those
// leaves 1.
TEST(EmsDriver, AllocationRefusesWhatCannotBeHadAndFreesPages) {
  pc::Machine m(with_pages(8));
  EXPECT_EQ(ems(m, 0x43, pc::Regs{.bx = 0}).ah(), st::kZeroPages);
  EXPECT_EQ(ems(m, 0x43, pc::Regs{.bx = 9}).ah(), st::kMoreThanTotal);
  const uint16_t a = alloc(m, 5);
  EXPECT_EQ(ems(m, 0x42).bx, 3);
  EXPECT_EQ(ems(m, 0x43, pc::Regs{.bx = 4}).ah(), st::kMoreThanFree);
  const uint16_t b = alloc(m, 3);
  EXPECT_NE(a, b);
  EXPECT_EQ(ems(m, 0x42).bx, 0);
  EXPECT_EQ(ems(m, 0x45, pc::Regs{.dx = a}).ah(), st::kOk);
  EXPECT_EQ(ems(m, 0x45, pc::Regs{.dx = a}).ah(), st::kInvalidHandle);
  EXPECT_EQ(ems(m, 0x42).bx, 5);
  alloc(m, 4);
  EXPECT_EQ(m.device<EmsDriver>().free_pages(), 1);
}

TEST(EmsDriver, RunsOutOfHandles) {
  // One page more than there are handles, so a page is still free at the end and the refusal can
  // come from the handles alone.
  pc::Machine m(with_pages(EmsDriver::kHandleLimit + 1));
  for (int i = 0; i < EmsDriver::kHandleLimit; ++i) alloc(m, 1);
  EXPECT_EQ(ems(m, 0x43, pc::Regs{.bx = 1}).ah(), st::kNoMoreHandles);
}

TEST(EmsDriver, MappingShowsEachPageAndKeepsWhatWasWritten) {
  pc::Machine m(with_pages(16));
  const uint16_t a = alloc(m, 8);
  const uint16_t b = alloc(m, 2);
  for (uint8_t k = 0; k < 4; ++k) {
    ASSERT_EQ(map(m, k, k, a), st::kOk);
    EXPECT_TRUE(marked(m, k, 0x00));  // a new page starts cleared
    mark(m, k, static_cast<uint8_t>(0x10 + k));
  }
  // Pages 4 to 7 of a push pages 0 to 3 out of the frame; the first four must keep tags 10h to 13h
  // while out of sight.
  for (uint8_t k = 0; k < 4; ++k) {
    ASSERT_EQ(map(m, k, static_cast<uint16_t>(4 + k), a), st::kOk);
    mark(m, k, static_cast<uint8_t>(0x40 + k));
  }
  // Replaces a's page 6 at physical page 2, so tag B1h must land in b's page and leave a's 42h
  // alone.
  ASSERT_EQ(map(m, 2, 1, b), st::kOk);
  mark(m, 2, 0xB1);
  // Logical pages back in other places: their bytes travel with them.
  ASSERT_EQ(map(m, 0, 3, a), st::kOk);
  ASSERT_EQ(map(m, 1, 6, a), st::kOk);
  ASSERT_EQ(map(m, 2, 0, a), st::kOk);
  ASSERT_EQ(map(m, 3, 1, b), st::kOk);
  EXPECT_TRUE(marked(m, 0, 0x13));
  EXPECT_TRUE(marked(m, 1, 0x42));
  EXPECT_TRUE(marked(m, 2, 0x10));
  EXPECT_TRUE(marked(m, 3, 0xB1));
  ASSERT_EQ(map(m, 3, 7, a), st::kOk);
  EXPECT_TRUE(marked(m, 3, 0x43));
}

TEST(EmsDriver, MappingErrors) {
  pc::Machine m(with_pages(8));
  const uint16_t a = alloc(m, 2);
  // Physical pages run from 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(map(m, 4, 0, a), st::kPhysicalPageRange);
  // The limit is the handle's own 2 pages, not the 8 the machine has.
  EXPECT_EQ(map(m, 0, 2, a), st::kLogicalPageRange);
  EXPECT_EQ(map(m, 0, 0, static_cast<uint16_t>(a + 1)), st::kInvalidHandle);
  EXPECT_EQ(map(m, 0, 0, 0), st::kInvalidHandle);
}

TEST(EmsDriver, SavedMapComesBackPerHandle) {
  pc::Machine m(with_pages(16));
  const uint16_t a = alloc(m, 4);
  const uint16_t b = alloc(m, 4);
  for (uint8_t k = 0; k < 4; ++k) {
    map(m, k, k, a);
    mark(m, k, static_cast<uint8_t>(0xA0 + k));
  }
  // The handle just labels the saved map: what is stored under b is the frame showing a's pages.
  EXPECT_EQ(ems(m, 0x47, pc::Regs{.dx = b}).ah(), st::kOk);
  EXPECT_EQ(ems(m, 0x47, pc::Regs{.dx = b}).ah(), st::kMapAlreadySaved);
  for (uint8_t k = 0; k < 4; ++k) {
    map(m, k, static_cast<uint16_t>(3 - k), b);
    mark(m, k, static_cast<uint8_t>(0xB0 + k));
  }
  // A handle that still holds a saved map cannot be freed; the restore on the next line lifts
  // that.
  EXPECT_EQ(ems(m, 0x45, pc::Regs{.dx = b}).ah(), st::kMappingContextError);
  EXPECT_EQ(ems(m, 0x48, pc::Regs{.dx = b}).ah(), st::kOk);
  for (uint8_t k = 0; k < 4; ++k) EXPECT_TRUE(marked(m, k, static_cast<uint8_t>(0xA0 + k))) << int{k};
  // Restoring uses the saved map up.
  EXPECT_EQ(ems(m, 0x48, pc::Regs{.dx = b}).ah(), st::kNoSavedMap);
  EXPECT_EQ(ems(m, 0x48, pc::Regs{.dx = 99}).ah(), st::kInvalidHandle);
  // b's pages kept what was written through the frame.
  map(m, 0, 3, b);
  // The loop put b's page 3 - k at physical page k, so page 3 got the tag for k = 0, which is B0h.
  EXPECT_TRUE(marked(m, 0, 0xB0));
  EXPECT_EQ(ems(m, 0x45, pc::Regs{.dx = b}).ah(), st::kOk);
}

// The map saved under b points at a's page, and a is freed before the restore. The restore still
// succeeds, but physical page 0 must then read FFh, showing neither the freed page nor b's 77h.
TEST(EmsDriver, RestoringAMapOfAFreedHandleLeavesItsPagesUnmapped) {
  pc::Machine m(with_pages(8));
  const uint16_t a = alloc(m, 1);
  const uint16_t b = alloc(m, 1);
  map(m, 0, 0, a);
  ASSERT_EQ(ems(m, 0x47, pc::Regs{.dx = b}).ah(), st::kOk);
  map(m, 0, 0, b);
  mark(m, 0, 0x77);
  ASSERT_EQ(ems(m, 0x45, pc::Regs{.dx = a}).ah(), st::kOk);
  ASSERT_EQ(ems(m, 0x48, pc::Regs{.dx = b}).ah(), st::kOk);
  EXPECT_TRUE(marked(m, 0, 0xFF));
  map(m, 1, 0, b);
  EXPECT_TRUE(marked(m, 1, 0x77));
}

}  // namespace
