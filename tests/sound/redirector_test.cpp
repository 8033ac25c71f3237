// The DOS-call redirector: reads clipped at the end, seeks by origin in 16-bit arithmetic,
// open and close, everything else passed on, registers kept; hooked and unhooked.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "sound/music.h"
#include "sound_program_fixture.h"

namespace {

using pc::Regs;
using sound_testing::SoundProgram;

// Drives the redirector through INT 21h as a DOS client would, then compares the returned
// registers, the bytes in the caller's buffer and the shared served.position. A test calls serve
// first, since that sets up the image and hooks the vector.
class Redirector : public ::testing::Test {
 protected:
  // A served image of `length` bytes, byte i = i * 7 + 3 (mod 256).
  void serve(uint16_t length) {
    zolk::Program& p = s_.p();
    p.served.data = p.rt.farmalloc(length);
    ASSERT_FALSE(p.served.data.is_null());
    // Linear addresses are used because the data starts at offset 4 of its segment: in a
    // 65535-byte image the last bytes lie past offset FFFFh, where a 16-bit offset would wrap.
    for (uint32_t i = 0; i < length; ++i)
      p.mem().write8(p.served.data.linear() + i, static_cast<uint8_t>(i * 7 + 3));
    p.served.length = length;
    p.served.position = 0;
    zolk::redirector_hook(p);
  }
  Regs dos(Regs r) { return s_.machine().int86(0x21, r); }
  // Reads to buffer_seg_:0100, where buffer() looks; the default handle is the one the
  // redirector's open returns.
  Regs read(uint16_t count, uint16_t handle = 0x00FF) {
    return dos(Regs{.ax = 0x3F00, .bx = handle, .cx = count, .dx = 0x0100, .ds = buffer_seg_});
  }
  Regs seek(uint8_t origin, uint16_t distance, uint16_t high = 0) {
    return dos(Regs{.ax = static_cast<uint16_t>(0x4200 | origin), .bx = 0x00FF, .cx = high, .dx = distance});
  }
  uint8_t buffer(uint16_t i) {
    return s_.p().mem().read8(pc::FarPtr{buffer_seg_, static_cast<uint16_t>(0x0100 + i)});
  }

  SoundProgram s_;
  uint16_t buffer_seg_ = 0x9000;
};

TEST_F(Redirector, ReadsAreClippedAtTheEnd) {
  serve(10);
  const struct Step {
    uint16_t ask, got, position_after;
  } steps[] = {{4, 4, 4}, {0, 0, 4}, {10, 6, 10}, {3, 0, 10}};
  // Image offset of the next read's first byte, needed to work out the expected pattern.
  uint16_t from = 0;
  for (const Step& st : steps) {
    Regs r = read(st.ask);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, st.got) << "asked " << st.ask;
    EXPECT_EQ(s_.p().served.position, st.position_after);
    for (uint16_t i = 0; i < st.got; ++i) EXPECT_EQ(buffer(i), static_cast<uint8_t>((from + i) * 7 + 3));
    from = st.position_after;
  }
  // Past the end: nothing, and the position stays.
  seek(0, 25);
  // The position must be compared with the length before subtracting: in unsigned 16-bit
  // arithmetic 10 - 25 gives 65521, and the read would not be clipped.
  Regs r = read(5);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(s_.p().served.position, 25);
}

TEST_F(Redirector, SeeksByOriginInSixteenBits) {
  serve(1000);
  // Origins other than 0 and 1 count from the end, so origin 3 with distance 5 gives 1005. Sums
  // wrap: FFF0h + 20h gives 10h, and FFFEh acts as -2. A position beyond the end is accepted.
  const struct Step {
    uint8_t origin;
    uint16_t distance;
    uint16_t position;
  } steps[] = {
      {0, 300, 300}, {1, 0, 300},  {1, 50, 350},    {2, 0, 1000},        {2, 0xFFFE, 998}, {1, 0xFFFF, 997},
      {0, 0, 0},     {3, 5, 1005}, {0xFF, 1, 1001}, {0, 0xFFF0, 0xFFF0}, {1, 0x20, 0x10},
  };
  for (const Step& st : steps) {
    Regs r = seek(st.origin, st.distance, 0x1234);  // the high word is ignored
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, st.position) << "origin " << int{st.origin} << " distance " << st.distance;
    // DX keeps the distance passed in, unlike a DOS seek, which returns the high half of the
    // position there.
    EXPECT_EQ(r.dx, st.distance);
    EXPECT_EQ(r.cx, 0x1234);
    EXPECT_EQ(s_.p().served.position, st.position);
  }
  seek(0, 998);
  EXPECT_EQ(read(100).ax, 2);
  EXPECT_EQ(buffer(0), static_cast<uint8_t>(998 * 7 + 3));
}

TEST_F(Redirector, OpenCloseAndAnyHandle) {
  serve(8);
  // The name plays no part in an open: even an empty or nonexistent one succeeds with the same
  // handle.
  for (const char* name : {"songs/v2intro.cmf", "", "NUL", "C:\\NOTHERE.XYZ"}) {
    const pc::FarPtr n = s_.p().far_string(name);
    Regs r = dos(Regs{.ax = 0x3D02, .dx = n.off, .ds = n.seg});
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0x00FF) << name;
  }
  // Carry goes in set, so finding it clear shows that the close handler cleared it.
  Regs r = dos(Regs{.ax = 0x3E00, .bx = 0x1234, .carry = true});
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 0x3E00);
  EXPECT_EQ(read(8, 7).ax, 8);  // a handle nobody opened
}

TEST_F(Redirector, KeepsRegistersAndPassesOtherCallsOn) {
  serve(100);
  // The registers hold differing values so that a swapped or overwritten one shows up; AX alone
  // carries a result.
  const Regs in{.ax = 0x3F00,
                .bx = 3,
                .cx = 10,
                .dx = 0x0100,
                .si = 0x1111,
                .di = 0x2222,
                .bp = 0x3333,
                .ds = buffer_seg_,
                .es = 0x4444};
  Regs out = dos(in);
  EXPECT_EQ(out.ax, 10);
  out.ax = in.ax;
  EXPECT_EQ(std::make_tuple(out.bx, out.cx, out.dx, out.si, out.di, out.bp, out.ds, out.es),
            std::make_tuple(in.bx, in.cx, in.dx, in.si, in.di, in.bp, in.ds, in.es));

  // Version, vectors and memory go to DOS.
  EXPECT_EQ(dos(Regs{.ax = 0x3000}).al(), pc::Dos::kDefaultVersionMajor);
  const Regs mem = dos(Regs{.ax = 0x4800, .bx = 0xFFFF});  // the program holds all memory
  EXPECT_TRUE(mem.carry);
  EXPECT_EQ(mem.ax, pc::dos_error::kInsufficientMemory);
  // DOS answers this one, and the vector it reports is the redirector's own entry, still hooked.
  const Regs vec = dos(Regs{.ax = 0x3521});
  EXPECT_EQ((pc::FarPtr{vec.es, vec.bx}), s_.p().music.file_redirector);
}

TEST_F(Redirector, ServesAnImageReachingPastItsSegment) {
  serve(65535);
  seek(0, 65530);
  // Only 65535 - 65530 = 5 bytes remain. With data at offset 4 they start at offset 65534, so two
  // lie inside the segment and three beyond it.
  EXPECT_EQ(read(16).ax, 5);
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(buffer(i), static_cast<uint8_t>((65530 + i) * 7 + 3)) << i;
}

TEST_F(Redirector, HookAndUnhookSwapTheDosVector) {
  pc::Machine& m = s_.machine();
  // The chain address is already in place before this test hooks anything; calls the redirector
  // does not serve go on to it.
  EXPECT_EQ(s_.p().music.redirector_chain, s_.dos_vector());
  zolk::redirector_hook(s_.p());
  EXPECT_EQ(m.vector(0x21), s_.p().music.file_redirector);
  zolk::redirector_unhook(s_.p());
  EXPECT_EQ(m.vector(0x21), s_.dos_vector());
}

}  // namespace
