// DOS memory blocks, the program loader, vectors and process calls, and the critical-error call.
#include <gtest/gtest.h>

#include <map>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using pc::Regs;

Regs dos(pc::Machine& m, Regs r) { return m.int86(0x21, r); }
Regs alloc(pc::Machine& m, uint16_t paras) { return dos(m, Regs{.ax = 0x4800, .bx = paras}); }
Regs free_block(pc::Machine& m, uint16_t seg) { return dos(m, Regs{.ax = 0x4900, .es = seg}); }
Regs resize(pc::Machine& m, uint16_t seg, uint16_t paras) {
  return dos(m, Regs{.ax = 0x4A00, .bx = paras, .es = seg});
}

// The chain must always add up: every block followed by the next MCB, the last one ending at
// the top of conventional memory.
// A machine with nothing resident yet, so the tests see the whole chain as DOS left it.
pc::MachineConfig bare() {
  pc::MachineConfig c;
  c.fx_driver = false;
  return c;
}

void expect_chain_consistent(pc::Machine& m, uint16_t top) {
  const auto chain = m.device<pc::Dos>().memory_chain();
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.front().seg, pc::Dos::kFirstMcbSeg);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    EXPECT_EQ(chain[i].type, 'M');
    EXPECT_EQ(chain[i + 1].seg, chain[i].seg + chain[i].size_paras + 1);
  }
  EXPECT_EQ(chain.back().type, 'Z');
  EXPECT_EQ(chain.back().seg + chain.back().size_paras + 1, top);
}

TEST(DosMemory, AllocateFirstFitFreeAndMerge) {
  pc::Machine m(bare());
  const uint16_t total = 0xA000 - 0x0601;
  Regs a = alloc(m, 0x100), b = alloc(m, 0x200), c = alloc(m, 0x100);
  ASSERT_FALSE(a.carry || b.carry || c.carry);
  EXPECT_EQ(a.ax, 0x0601);
  EXPECT_EQ(b.ax, 0x0702);
  EXPECT_EQ(c.ax, 0x0903);
  expect_chain_consistent(m, 0xA000);
  EXPECT_EQ(m.memory().read16(pc::FarPtr{static_cast<uint16_t>(a.ax - 1), 1}.linear()),
            pc::Dos::kSystemOwner);  // owner: the current PSP

  ASSERT_FALSE(free_block(m, b.ax).carry);
  Regs small = alloc(m, 0x80);  // first fit: the hole b left
  EXPECT_EQ(small.ax, 0x0702);
  Regs big = alloc(m, 0xF000);
  EXPECT_TRUE(big.carry);
  EXPECT_EQ(big.ax, 8);
  EXPECT_EQ(big.bx, total - (0x100 + 0x200 + 0x100 + 3));  // the free tail
  expect_chain_consistent(m, 0xA000);

  for (uint16_t seg : {a.ax, small.ax, c.ax}) ASSERT_FALSE(free_block(m, seg).carry);
  // Everything free again merges back into one block.
  Regs all = alloc(m, total);
  ASSERT_FALSE(all.carry);
  EXPECT_EQ(all.ax, 0x0601);
  expect_chain_consistent(m, 0xA000);
}

TEST(DosMemory, FreeAndResizeRefuseWhatIsNotABlock) {
  pc::Machine m(bare());
  Regs a = alloc(m, 0x100);
  Regs b = alloc(m, 0x100);
  ASSERT_FALSE(free_block(m, b.ax).carry);
  ASSERT_FALSE(free_block(m, a.ax).carry);
  Regs c = alloc(m, 0x10);  // merges a and b: b's old MCB is no longer in the chain
  ASSERT_EQ(c.ax, a.ax);
  for (uint16_t not_a_block : {uint16_t(a.ax + 1), b.ax, uint16_t{0}, uint16_t{0x0600}, uint16_t{0xB800}}) {
    Regs r = free_block(m, not_a_block);
    EXPECT_TRUE(r.carry) << std::hex << not_a_block;
    EXPECT_EQ(r.ax, 9) << std::hex << not_a_block;
    r = resize(m, not_a_block, 1);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 9);
  }
  expect_chain_consistent(m, 0xA000);
}

TEST(DosMemory, ResizeShrinksGrowsAndReportsTheMaximum) {
  pc::MachineConfig cfg = bare();
  cfg.conventional_kib = 256;
  pc::Machine m(cfg);
  const uint16_t top = 256 * 64;
  Regs a = alloc(m, 0x400);
  Regs b = alloc(m, 0x100);
  ASSERT_FALSE(resize(m, a.ax, 0x200).carry);  // shrink: the rest becomes a free block
  expect_chain_consistent(m, top);
  Regs c = alloc(m, 0x1FF);
  EXPECT_EQ(c.ax, a.ax + 0x201);  // fills the freed part exactly
  ASSERT_FALSE(free_block(m, c.ax).carry);
  Regs grow = resize(m, a.ax, 0x401);  // more than a and the hole behind it
  EXPECT_TRUE(grow.carry);
  EXPECT_EQ(grow.ax, 8);
  EXPECT_EQ(grow.bx, 0x400);
  ASSERT_FALSE(resize(m, a.ax, 0x400).carry);
  expect_chain_consistent(m, top);
  // The last block can grow to the top of memory and no further.
  Regs last = resize(m, b.ax, 0xFFFF);
  EXPECT_EQ(last.ax, 8);
  EXPECT_EQ(last.bx, top - b.ax);
  ASSERT_FALSE(resize(m, b.ax, last.bx).carry);
  EXPECT_EQ(m.device<pc::Dos>().memory_chain().size(), 2u);
  expect_chain_consistent(m, top);
}

TEST(DosMemory, DamagedChainIsReported) {
  pc::Machine m(bare());
  Regs a = alloc(m, 0x10);
  m.memory().write8(pc::FarPtr{static_cast<uint16_t>(a.ax + 0x10), 0}.linear(), 'X');
  Regs r = alloc(m, 0x10);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 7);
}

TEST(DosLoader, ResidentProgramThenMainProgram) {
  pc::Machine m(bare());
  auto& d = m.device<pc::Dos>();
  const uint16_t fx_psp = d.load_resident("FXDRIVER.EXE", 0x300);
  const pc::ProgramImage img = d.load_program(0x2000, "ARG");
  const pc::Memory& mem = m.memory();
  auto w = [&](uint16_t seg, uint16_t off) { return mem.read16(pc::FarPtr{seg, off}); };

  // The main program's PSP takes all the remaining memory.
  EXPECT_EQ(img.load_seg, img.psp_seg + 0x10);
  EXPECT_EQ(img.end_seg, 0xA000);
  EXPECT_EQ(m.program_image().psp_seg, img.psp_seg);
  EXPECT_EQ(mem.read8(pc::FarPtr{img.psp_seg, 0}), 0xCD);
  EXPECT_EQ(mem.read8(pc::FarPtr{img.psp_seg, 1}), 0x20);
  EXPECT_EQ(w(img.psp_seg, 0x02), 0xA000);
  EXPECT_EQ(mem.read8(pc::FarPtr{img.psp_seg, 0x80}), 4);
  EXPECT_EQ(mem.read_cstr(pc::FarPtr{img.psp_seg, 0x81}, 4), " ARG");
  EXPECT_EQ(mem.read8(pc::FarPtr{img.psp_seg, 0x85}), 0x0D);
  EXPECT_EQ(dos(m, Regs{.ax = 0x6200}).bx, img.psp_seg);
  EXPECT_EQ(d.current_psp(), img.psp_seg);

  // Its environment: strings, an empty string, word 1, then the program's full path.
  const uint16_t env = w(img.psp_seg, 0x2C);
  uint16_t off = 0;
  while (mem.read8(pc::FarPtr{env, off}))
    off = static_cast<uint16_t>(off + mem.read_cstr({env, off}).size() + 1);
  EXPECT_GT(off, 0);
  EXPECT_EQ(w(env, static_cast<uint16_t>(off + 1)), 1);
  EXPECT_EQ(mem.read_cstr(pc::FarPtr{env, static_cast<uint16_t>(off + 3)}), "C:\\ZOLK.EXE");

  // Both programs' blocks are owned by their own PSPs; the resident one comes first.
  const uint16_t fx_env = w(fx_psp, 0x2C);
  EXPECT_LT(fx_psp, img.psp_seg);
  EXPECT_EQ(w(fx_psp, 0x02), fx_psp + 0x300);
  std::map<uint16_t, uint16_t> owner;
  for (const auto& mcb : d.memory_chain()) owner[static_cast<uint16_t>(mcb.seg + 1)] = mcb.owner;
  EXPECT_EQ(owner.at(fx_env), fx_psp);
  EXPECT_EQ(owner.at(fx_psp), fx_psp);
  EXPECT_EQ(owner.at(env), img.psp_seg);
  EXPECT_EQ(owner.at(img.psp_seg), img.psp_seg);
  EXPECT_EQ(d.memory_chain().back().name, "ZOLK");
  expect_chain_consistent(m, 0xA000);

  // Freeing the resident PSP does not free its environment.
  ASSERT_FALSE(free_block(m, fx_psp).carry);
  for (const auto& mcb : d.memory_chain()) owner[static_cast<uint16_t>(mcb.seg + 1)] = mcb.owner;
  EXPECT_EQ(owner.at(fx_psp), 0);
  EXPECT_EQ(owner.at(fx_env), fx_psp);

  // The program has all memory; it allocates after shrinking its own block.
  EXPECT_TRUE(alloc(m, 0x1000).carry);
  ASSERT_FALSE(resize(m, img.psp_seg, 0x3000).carry);
  Regs a = alloc(m, 0x1000);
  ASSERT_FALSE(a.carry);
  EXPECT_EQ(a.ax, img.psp_seg + 0x3001);
}

TEST(DosLoader, ProgramThatDoesNotFitIsRefused) {
  pc::MachineConfig cfg = bare();
  cfg.conventional_kib = 64;
  pc::Machine m(cfg);
  EXPECT_THROW(m.device<pc::Dos>().load_program(0x1000, ""), std::runtime_error);
  const pc::ProgramImage img = m.device<pc::Dos>().load_program(0x0100, "");
  EXPECT_EQ(m.memory().read8(pc::FarPtr{img.psp_seg, 0x80}), 0);
  EXPECT_EQ(m.memory().read8(pc::FarPtr{img.psp_seg, 0x81}), 0x0D);
}

TEST(DosProcess, VectorsVersionAndExit) {
  pc::Machine m(bare());
  auto& d = m.device<pc::Dos>();
  dos(m, Regs{.ax = 0x2524, .dx = 0x1234, .ds = 0x5678});
  EXPECT_EQ(m.vector(0x24), (pc::FarPtr{0x5678, 0x1234}));
  Regs r = dos(m, Regs{.ax = 0x3524});
  EXPECT_EQ(r.es, 0x5678);
  EXPECT_EQ(r.bx, 0x1234);
  r = dos(m, Regs{.ax = 0x3000});
  EXPECT_EQ(r.al(), pc::Dos::kDefaultVersionMajor);
  EXPECT_EQ(r.ah(), 0);
  d.set_version_major(2);
  EXPECT_EQ(dos(m, Regs{.ax = 0x3000}).al(), 2);
  try {
    dos(m, Regs{.ax = 0x4C03});
    FAIL() << "4Ch returned";
  } catch (const pc::DosExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

// A drive that is not ready: the program's INT 24h handler decides what the DOS call does.
struct CriticalCase {
  uint8_t version;
  uint8_t answer;
  uint16_t error;  // the failed call's AX (unused for abort)
  int calls;       // INT 24h calls
};

const char* answer_name(uint8_t answer) {
  static const char* const kNames[] = {"Ignore", "Retry", "Abort", "Fail"};
  return answer < 4 ? kNames[answer] : "Unknown";
}

void PrintTo(const CriticalCase& c, std::ostream* os) {
  *os << "DOS " << int{c.version} << ", handler answers " << answer_name(c.answer);
}

class DosCriticalError : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(DosCriticalError, NotReadyDriveIsAnsweredByTheHandler) {
  const CriticalCase c = GetParam();
  pc::MachineConfig cfg = bare();
  cfg.not_ready_drives = "a";
  pc::Machine m(cfg);
  m.device<pc::Dos>().set_version_major(c.version);
  std::vector<Regs> seen;
  m.define_routine(
      {0x2000, 0},
      [&](Regs& r) {
        seen.push_back(r);
        r.set_al(c.answer);
      },
      "trap");
  dos(m, Regs{.ax = 0x2524, .dx = 0, .ds = 0x2000});
  m.memory().write_cstr({0x3000, 0}, "A:\\SONGS\\X.CMF");
  const Regs call{.ax = 0x3D00, .dx = 0, .ds = 0x3000};
  if (c.answer == 2) {
    EXPECT_THROW(dos(m, call), pc::DosExit);
  } else {
    Regs r = dos(m, call);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, c.error);
  }
  ASSERT_EQ(static_cast<int>(seen.size()), c.calls);
  EXPECT_EQ(seen[0].al(), 0);         // drive A:
  EXPECT_EQ(seen[0].di & 0xFF, 2);    // drive not ready
  EXPECT_EQ(seen[0].ah() & 0x81, 0);  // a disk error while reading
  if (c.version < 3) {
    EXPECT_EQ(seen[0].ah(), 0);
  }
  EXPECT_EQ(m.trace().counter(pc::trace_key::kDosCriticalPrompts), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DosCriticalError,
    ::testing::Values(CriticalCase{5, 3, 0x53, 1},  // fail
                      CriticalCase{2, 0, 0x15, 1},  // ignore (what a DOS 2 handler answers)
                      CriticalCase{5, 1, 0x53, pc::Dos::kCriticalRetries + 1},  // retry, retry ...
                      CriticalCase{5, 2, 0, 1}),                                // abort
    [](const ::testing::TestParamInfo<CriticalCase>& i) {
      return std::string(answer_name(i.param.answer)) + "Dos" + std::to_string(i.param.version);
    });

TEST(DosCriticalErrorDefault, WithoutAHandlerDosPromptsAndFails) {
  pc::MachineConfig cfg = bare();
  cfg.not_ready_drives = "AB";
  pc::Machine m(cfg);
  std::string said;
  m.device<pc::Dos>().set_output_sink([&said](uint16_t, std::string_view s) { said += s; });
  m.memory().write_cstr({0x3000, 0}, "b:\\");
  Regs r = dos(m, Regs{.ax = 0x3B00, .dx = 0, .ds = 0x3000});
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 0x53);
  EXPECT_EQ(m.trace().counter(pc::trace_key::kDosCriticalPrompts), 1u);
  EXPECT_NE(said.find("Not ready reading drive B"), std::string::npos);
  EXPECT_EQ(m.device<pc::Dos>().current_directory(), "C:\\");
}

}  // namespace
