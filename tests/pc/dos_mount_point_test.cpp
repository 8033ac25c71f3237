// The game directory mounted below the root of C:, as `zolktool run --cwd` asks for.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "support/fixture.h"

namespace {

using testing_support::TempDir;

// The directory is declared before the machine that mounts it, so members torn down in reverse
// order leave the files in place until m is gone.
struct MountedBelowRoot : ::testing::Test {
  TempDir dir;
  std::unique_ptr<pc::Machine> m;
  void SetUp() override {
    dir.write_text("ZOLKVAR.DAT", "x");
    dir.write_text("SUB/A.TXT", "a");
    pc::MachineConfig c = testing_support::config_for(dir);
    c.dos_mount = c.dos_cwd = "C:\\GAME\\DISK1";
    m = std::make_unique<pc::Machine>(c);
  }
  // DOS takes the path at DS:DX, here 2000:0000, with AL = 0 for read access, and reports failure
  // in the carry flag.
  bool opens(const std::string& path) {
    m->memory().write_cstr({0x2000, 0}, path);
    pc::Regs r{.ax = 0x3D00, .dx = 0, .ds = 0x2000};
    m->intr(0x21, r);
    return !r.carry;
  }
  // A successful change stays in force in m, so later relative paths in the same test start there.
  bool changes_to(const std::string& path) {
    m->memory().write_cstr({0x2000, 0}, path);
    pc::Regs r{.ax = 0x3B00, .dx = 0, .ds = 0x2000};
    m->intr(0x21, r);
    return !r.carry;
  }
};

TEST_F(MountedBelowRoot, HostDirectoryAppearsAtTheCurrentDirectory) {
  EXPECT_EQ(m->device<pc::Dos>().current_directory(), "C:\\GAME\\DISK1");
  EXPECT_TRUE(opens("ZOLKVAR.DAT"));
  EXPECT_TRUE(opens("C:\\GAME\\DISK1\\sub\\a.txt"));
  EXPECT_TRUE(opens("..\\DISK1\\ZOLKVAR.DAT"));
  // Resolves to C:\GAME\ZOLKVAR.DAT, one level above the mounted files.
  EXPECT_FALSE(opens("..\\ZOLKVAR.DAT"));
  EXPECT_FALSE(opens("C:\\ZOLKVAR.DAT"));
  EXPECT_FALSE(opens("\\SUB\\A.TXT"));
}

TEST_F(MountedBelowRoot, DirectoriesAboveTheMountExistButHoldNothingElse) {
  EXPECT_TRUE(changes_to("C:\\GAME"));
  // From C:\GAME this names a directory, which the file open call refuses.
  EXPECT_FALSE(opens("DISK1"));
  EXPECT_TRUE(opens("DISK1\\ZOLKVAR.DAT"));
  EXPECT_FALSE(changes_to("C:\\OTHER"));
  EXPECT_TRUE(changes_to("\\"));
  EXPECT_TRUE(opens("GAME\\DISK1\\SUB\\A.TXT"));
}

}  // namespace
