// DOS paths and files over a temporary host directory mounted as C:.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "pc/dos.h"
#include "pc/dos_paths.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using pc::Regs;

constexpr uint16_t kBufSeg = 0x3000;  // scratch memory for names and data

// Owns a directory of its own under the host's temporary directory and deletes it, contents
// included, when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The counter separates instances within one process and the process id separates test
    // programs running at the same time.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
        ("zolk_dos_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code, remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void write(const std::string& rel, const std::string& content) const {
    fs::create_directories((path_ / rel).parent_path());
    // The temporary stream is closed at the end of the statement, so the content is on the host
    // before a machine opens the file.
    std::ofstream(path_ / rel, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// Builds a host tree and calls DOS through INT 21h as a program would, with arguments in registers
// and names in memory at kBufSeg. GoogleTest creates a new fixture for each test, so every test
// has its own tree and cannot disturb another's.
class DosFiles : public ::testing::Test {
 protected:
  DosFiles() {
    // The mount: game/ inside a parent that holds a secret the program must never see.
    root_.write("secret.txt", "SECRET");
    root_.write("game/zolkvar.dat", "VARS");
    root_.write("game/IntroGra/V2Intro1.ani", "0123456789");
    root_.write("game/longfilename.txt", "long");
    root_.write("game/Mixed.Txt", "mixed");
    // This link and the next lead out of the mount and must be refused. The three after them stay
    // inside, by an absolute or a relative target, and must work.
    fs::create_directory_symlink(root_.path(), root_.path() / "game" / "up");
    fs::create_symlink(root_.path() / "secret.txt", root_.path() / "game" / "leak.txt");
    fs::create_symlink(root_.path() / "game" / "zolkvar.dat", root_.path() / "game" / "alias.dat");
    fs::create_symlink("IntroGra/V2Intro1.ani", root_.path() / "game" / "rel.ani");
    fs::create_directory_symlink("./IntroGra/", root_.path() / "game" / "gra");
    // Two links that point at each other, so following them never reaches a file.
    fs::create_symlink("loop2", root_.path() / "game" / "loop1");
    fs::create_symlink("loop1", root_.path() / "game" / "loop2");
    // On the host, opening a FIFO for reading blocks until a writer appears, so a lookup that did
    // not refuse it could hang the test.
    mkfifo((root_.path() / "game" / "pipe.dat").c_str(), 0600);
  }

  std::unique_ptr<pc::Machine> make_machine(const std::string& cwd = "C:\\",
                                            const std::string& not_ready = "") {
    // The machine is mounted on game/, one level below the root of the tree, so a path that climbs
    // too far has something real to hit.
    pc::MachineConfig cfg;
    cfg.game_dir = root_.path() / "game";
    cfg.dos_cwd = cwd;
    cfg.not_ready_drives = not_ready;
    return std::make_unique<pc::Machine>(cfg);
  }

  // INT 21h with a NUL-terminated name at kBufSeg:0000 in DS:DX (and DS:SI).
  static Regs call_with_name(pc::Machine& m, uint16_t ax, const std::string& name) {
    m.memory().write_cstr({kBufSeg, 0}, name);
    Regs r;
    r.ax = ax;
    r.ds = kBufSeg;
    r.dx = 0;
    r.si = 0;
    r.es = kBufSeg;
    r.di = 0x200;
    // ES:DI at offset 0x200 is where function 60h puts its answer, clear of the name at offset 0;
    // other calls ignore it.
    return m.int86(0x21, r);
  }
  static Regs open(pc::Machine& m, const std::string& name, uint8_t access = 0) {
    // AL carries the access mode: 0 reads, 1 writes and 2 does both.
    return call_with_name(m, static_cast<uint16_t>(0x3D00 | access), name);
  }
  static std::string read_all(pc::Machine& m, uint16_t handle) {
    Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    // A single read of up to 1000 bytes is enough for the short files of the fixture; longer
    // content would be cut.
    r.cx = 1000;
    r.ds = kBufSeg;
    r.dx = 0x400;
    r = m.int86(0x21, r);
    EXPECT_FALSE(r.carry);
    // AX holds the number of bytes actually read, which sets the length of the result.
    std::string s(r.ax, '\0');
    m.memory().copy_out(pc::FarPtr{kBufSeg, 0x400}.linear(), s.data(), s.size());
    return s;
  }

  TempDir root_;
};

// Names given by a program are cut to eight and three characters and put in upper case. A second
// dot, an empty base name, a wildcard or a space makes them invalid instead.
TEST(DosPath, CallerNamesBecomeUpperCase83) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: invalid
  } cases[] = {
      {"v2intro1.ani", "V2INTRO1.ANI"},
      {"longfilename.text", "LONGFILE.TEX"},
      {"a.", "A"},
      {"noext", "NOEXT"},
      {"a.b.c", nullptr},
      {".ani", nullptr},
      {"bad*.ani", nullptr},
      {"sp ace", nullptr},
      {"x?", nullptr},
      {"~$!#.{}", "~$!#.{}"},
  };
  for (const Case& c : cases) {
    auto got = pc::dos_path::from_caller(c.in);
    if (c.out) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
}

// Host names are held to a stricter rule than callers' names: one that is too long is hidden, not
// cut, since a cut name would no longer be that of the file. Only the case is changed.
TEST(DosPath, HostNamesMustAlreadyBe83) {
  EXPECT_EQ(pc::dos_path::from_host("Mixed.Txt").value_or(""), "MIXED.TXT");
  EXPECT_EQ(pc::dos_path::from_host("introgra").value_or(""), "INTROGRA");
  for (const char* invisible :
       {"longfilename.txt", "a.text", "a.", ".hidden", "a b.txt", "x.y.z", "caf\xc3\xa9.txt"})
    EXPECT_FALSE(pc::dos_path::from_host(invisible)) << invisible;
}

// Function 60h turns a name into a full path by working on the text, so most of the paths here
// need not exist. A ".." at the root stays there, and a drive letter without a backslash still
// means relative to the current directory.
TEST_F(DosFiles, CanonicalisationResolvesAgainstTheCurrentDirectory) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: error 3
  } cases[] = {
      {"v2intro1.ani", "C:\\INTROGRA\\V2INTRO1.ANI"},
      {"introgra/v2intro1.ani", "C:\\INTROGRA\\INTROGRA\\V2INTRO1.ANI"},
      {"..\\songs\\v2intro.cmf", "C:\\SONGS\\V2INTRO.CMF"},
      {"/a/./b/../c", "C:\\A\\C"},
      {"c:\\..\\..\\x", "C:\\X"},
      {"C:", "C:\\INTROGRA"},
      {"c:foo", "C:\\INTROGRA\\FOO"},
      {"\\", "C:\\"},
      {"dir\\", "C:\\INTROGRA\\DIR"},
      {"a:\\game\\x.dat", "A:\\GAME\\X.DAT"},  // a not-ready drive exists; no disk is touched
      {"longfilename.txt", "C:\\INTROGRA\\LONGFILE.TXT"},
      {"q:\\x", nullptr},
      {"a\\\\b", nullptr},
      {"a*b", nullptr},
      {"", nullptr},
      {"1:\\x", nullptr},
  };
  // Starts in C:\INTROGRA so that relative and absolute names give different results, and lists
  // drive A as present but not ready.
  auto m2 = make_machine("C:\\IntroGra", "A");
  for (const Case& c : cases) {
    Regs r = call_with_name(*m2, 0x6000, c.in);
    if (c.out) {
      ASSERT_FALSE(r.carry) << c.in;
      EXPECT_EQ(m2->memory().read_cstr({kBufSeg, 0x200}, 200), c.out) << c.in;
    } else {
      EXPECT_TRUE(r.carry) << c.in;
      // Error 3 is "path not found", used here for a malformed name as well as for an unknown
      // drive.
      EXPECT_EQ(r.ax, 3) << c.in;
    }
  }
}

TEST_F(DosFiles, CurrentDriveAndDirectory) {
  auto m = make_machine("c:/introgra");
  // Function 19h counts drives from 0, so 2 is C.
  EXPECT_EQ(m->int86(0x21, Regs{.ax = 0x1900}).al(), 2);
  // Function 47h counts drives from 1, with 0 for the current one, and writes the directory to
  // DS:SI without drive letter or leading backslash. The root is therefore an empty string.
  Regs r{.ax = 0x4700, .dx = 0, .si = 0x100, .ds = kBufSeg};
  r = m->int86(0x21, r);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(m->memory().read_cstr({kBufSeg, 0x100}), "INTROGRA");
  r = m->int86(0x21, Regs{.ax = 0x4700, .dx = 1, .si = 0x100, .ds = kBufSeg});
  EXPECT_TRUE(r.carry);
  // Error 0Fh is "invalid drive": DL = 1 asks for A, which this machine does not have.
  EXPECT_EQ(r.ax, 0x0F);

  EXPECT_FALSE(call_with_name(*m, 0x3B00, "..").carry);
  r = m->int86(0x21, Regs{.ax = 0x4700, .dx = 3, .si = 0x100, .ds = kBufSeg});
  EXPECT_EQ(m->memory().read_cstr({kBufSeg, 0x100}), "");
  EXPECT_EQ(m->device<pc::Dos>().current_directory(), "C:\\");
  // Relative opens follow the current directory.
  EXPECT_FALSE(call_with_name(*m, 0x3B00, "INTROGRA").carry);
  EXPECT_FALSE(open(*m, "v2intro1.ani").carry);
  // A missing directory, a file and another drive are refused and leave the directory alone.
  for (const char* bad : {"nothere", "\\zolkvar.dat", "d:\\", "\\up"}) {
    r = call_with_name(*m, 0x3B00, bad);
    EXPECT_TRUE(r.carry) << bad;
    EXPECT_EQ(r.ax, 3) << bad;
  }
  EXPECT_EQ(m->device<pc::Dos>().current_directory(), "C:\\INTROGRA");
}

// Opens the same files by differing case, separators, cut extensions and links, and reads them
// back to show that the right file was found.
TEST_F(DosFiles, LookupIsCaseInsensitiveOnThe83Form) {
  auto m = make_machine();
  struct Case {
    const char* name;
    const char* content;  // nullptr: not found
    // 2 means the last part of the path was not found as a file, 3 that a part before it is not a
    // directory, and 5 that the name is a directory. It is unused when content is given.
    uint16_t error;
  } cases[] = {
      {"ZOLKVAR.DAT", "VARS", 0},
      {"zolkvar.dat", "VARS", 0},
      {"introgra/v2intro1.ani", "0123456789", 0},
      {"C:\\INTROGRA\\V2INTRO1.ANI", "0123456789", 0},
      {"IntroGra\\..\\mixed.txt", "mixed", 0},
      {"mixed.txtx", "mixed", 0},  // the extension is cut to three characters
      {"alias.dat", "VARS", 0},    // a symbolic link inside the mount is fine
      {"rel.ani", "0123456789", 0},
      {"gra\\v2intro1.ani", "0123456789", 0},
      {"gra\\..\\zolkvar.dat", "VARS", 0},
      {"loop1", nullptr, 2},
      {"pipe.dat", nullptr, 2},          // neither a FIFO nor a device is a file
      {"longfilename.txt", nullptr, 2},  // not a valid 8.3 host name: invisible
      {"longfile.txt", nullptr, 2},
      {"missing.dat", nullptr, 2},
      {"nodir\\x.dat", nullptr, 3},
      {"zolkvar.dat\\x", nullptr, 3},
      {"introgra", nullptr, 5},  // a directory
  };
  for (const Case& c : cases) {
    Regs r = open(*m, c.name);
    if (c.content) {
      ASSERT_FALSE(r.carry) << c.name;
      EXPECT_EQ(read_all(*m, r.ax), c.content) << c.name;
      EXPECT_FALSE(m->int86(0x21, Regs{.ax = 0x3E00, .bx = r.ax}).carry);
    } else {
      EXPECT_TRUE(r.carry) << c.name;
      EXPECT_EQ(r.ax, c.error) << c.name;
    }
  }
}

// Every name here would reach something outside the mount, or pass through the outside, if it were
// taken literally. Going by "up" is refused even where the path would end inside again.
TEST_F(DosFiles, NoPathReachesOutsideTheMount) {
  auto m = make_machine("C:\\INTROGRA", "A");
  for (const char* escape :
       {"..\\..\\secret.txt", "\\..\\secret.txt", "../../../../secret.txt", "leak.txt", "\\up\\secret.txt",
        "\\up\\game\\zolkvar.dat", "d:\\secret.txt", "e:secret.txt", "..\\..\\game\\zolkvar.dat"}) {
    Regs r = open(*m, escape);
    EXPECT_TRUE(r.carry) << escape;
    // Error 5 would mean that the name was found and then refused, as happens for a directory;
    // these names have to look as if they were not there.
    EXPECT_NE(r.ax, 0x05) << escape;
  }
  // ".." at the root stays at the root: this is the mount's own zolkvar.dat.
  Regs r = open(*m, "..\\..\\zolkvar.dat");
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(read_all(*m, r.ax), "VARS");
}

TEST_F(DosFiles, ReadSeekCloseRoundTrip) {
  auto m = make_machine();
  Regs r = open(*m, "introgra\\v2intro1.ani");
  ASSERT_FALSE(r.carry);
  const uint16_t h = r.ax;
  // DOS reserves handles 0 to 4 for the standard devices.
  EXPECT_GE(h, 5);
  auto seek = [&](uint8_t origin, int32_t offset) {
    // Splits the signed offset into CX (high) and DX (low): -4 is 0xFFFFFFFC, so CX is 0xFFFF and
    // DX is 0xFFFC.
    const auto u = static_cast<uint32_t>(offset);
    return m->int86(0x21,
                    Regs{.ax = static_cast<uint16_t>(0x4200 | origin),
                         .bx = h,
                         .cx = static_cast<uint16_t>(u >> 16),
                         .dx = static_cast<uint16_t>(u)});
  };
  auto read = [&](uint16_t n) {
    Regs rr = m->int86(0x21, Regs{.ax = 0x3F00, .bx = h, .cx = n, .dx = 0x400, .ds = kBufSeg});
    EXPECT_FALSE(rr.carry);
    std::string s(rr.ax, '\0');
    m->memory().copy_out(pc::FarPtr{kBufSeg, 0x400}.linear(), s.data(), s.size());
    return s;
  };
  EXPECT_EQ(read(4), "0123");
  EXPECT_EQ(read(4), "4567");
  EXPECT_EQ(read(4), "89");  // clipped at the end
  EXPECT_EQ(read(4), "");
  r = seek(2, 0);
  // The new position comes back in DX:AX, so seeking to the end with offset 0 gives the file's
  // size.
  EXPECT_EQ((uint32_t{r.dx} << 16) | r.ax, 10u);
  r = seek(0, 3);
  EXPECT_EQ(r.ax, 3);
  EXPECT_EQ(read(2), "34");
  // Reading two bytes from 3 left the position at 5, and 5 - 4 = 1.
  r = seek(1, -4);
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(read(1), "1");
  r = seek(2, -12);  // before the start: allowed, as DOS does; nothing can be read there
  EXPECT_FALSE(r.carry);
  // 10 - 12 = -2, returned as an unsigned 32-bit value.
  EXPECT_EQ((uint32_t{r.dx} << 16) | r.ax, 0xFFFFFFFEu);
  EXPECT_EQ(read(4), "");
  // Only origins 0, 1 and 2 exist; another one gives error 1, "invalid function".
  r = seek(3, 0);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 1);
  EXPECT_FALSE(m->int86(0x21, Regs{.ax = 0x3E00, .bx = h}).carry);
  for (uint16_t ax : {uint16_t{0x3E00}, uint16_t{0x3F00}, uint16_t{0x4200}}) {
    r = m->int86(0x21, Regs{.ax = ax, .bx = h, .cx = 1, .ds = kBufSeg});
    EXPECT_TRUE(r.carry);
    // Error 6 is "invalid handle": after the close, closing again, reading and seeking must all be
    // refused.
    EXPECT_EQ(r.ax, 6);
  }
}

TEST_F(DosFiles, HostFilesAreNeverWritten) {
  auto m = make_machine();
  for (uint8_t access : {uint8_t{1}, uint8_t{2}}) {
    // An open for writing fails at once with error 5, "access denied", even though the file
    // exists.
    Regs r = open(*m, "zolkvar.dat", access);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 5);
  }
  Regs r = open(*m, "zolkvar.dat");
  ASSERT_FALSE(r.carry);
  m->memory().write_cstr({kBufSeg, 0x400}, "XXXX");
  Regs w = m->int86(0x21, Regs{.ax = 0x4000, .bx = r.ax, .cx = 4, .dx = 0x400, .ds = kBufSeg});
  EXPECT_TRUE(w.carry);
  EXPECT_EQ(w.ax, 5);
  w = m->int86(0x21, Regs{.ax = 0x4000, .bx = 15, .cx = 4, .dx = 0x400, .ds = kBufSeg});
  // Handle 15 is not open, so the answer is 6 and not 5: a bad handle is reported ahead of the
  // refusal to write.
  EXPECT_EQ(w.ax, 6);
  for (uint16_t ax : {uint16_t{0x3C00}, uint16_t{0x4100}})
    EXPECT_EQ(call_with_name(*m, ax, "zolkvar.dat").ax, 5);
  std::ifstream in(root_.path() / "game" / "zolkvar.dat");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads the file from the host side, because the error codes alone would not prove that it is
  // unchanged.
  EXPECT_EQ(content, "VARS");
}

TEST_F(DosFiles, HandlesRunOutAtTwenty) {
  auto m = make_machine();
  std::vector<uint16_t> handles;
  // Five of the twenty handles belong to the standard devices, which leaves 15 for files.
  for (int i = 0; i < 15; ++i) {
    Regs r = open(*m, "zolkvar.dat");
    ASSERT_FALSE(r.carry);
    handles.push_back(r.ax);
  }
  Regs r = open(*m, "zolkvar.dat");
  EXPECT_TRUE(r.carry);
  // Error 4 is "too many open files".
  EXPECT_EQ(r.ax, 4);
  m->int86(0x21, Regs{.ax = 0x3E00, .bx = handles[3]});
  // With the table full, the handle just closed is the only free one, so the next open must return
  // it.
  EXPECT_EQ(open(*m, "zolkvar.dat").ax, handles[3]);
}

TEST_F(DosFiles, WritesToStandardErrorAndOutputReachTheSink) {
  auto m = make_machine();
  std::vector<std::pair<uint16_t, std::string>> seen;
  // The sink receives a view of the text, so it is copied into a string to outlast the call.
  m->device<pc::Dos>().set_output_sink(
      [&seen](uint16_t h, std::string_view s) { seen.emplace_back(h, std::string(s)); });
  m->memory().write_cstr({kBufSeg, 0}, "CRT-Grafikroutinen nicht initialisiert!\r\n");
  for (uint16_t h : {uint16_t{2}, uint16_t{1}}) {
    // The text is 39 characters plus carriage return and line feed, 41 in all. CX sets the length,
    // so the closing NUL is not sent.
    Regs r = m->int86(0x21, Regs{.ax = 0x4000, .bx = h, .cx = 41, .dx = 0, .ds = kBufSeg});
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 41);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<uint16_t, std::string>{2, "CRT-Grafikroutinen nicht initialisiert!\r\n"}));
  EXPECT_EQ(seen[1].first, 1);
}

}  // namespace
