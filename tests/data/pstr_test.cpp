/*
 * Runs the string routines on text held in emulated memory, where a length byte comes before the
 * characters. Tables of cases are written with put, passed through one routine and read back with
 * get. The split, edit, compare and convert tests need no more than a pc::Memory with blocks at
 * fixed addresses. The full path tests need a whole machine, because the result depends on its
 * current directory, and they check the NUL-terminated and length-prefixed forms against the same
 * expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/pstr.h"
#include "rt/dos_calls.h"
#include "support/fixture.h"

namespace {

using testing_support::ProgramOnMachine;
using testing_support::TempDir;

// The blocks lie 100h bytes apart, just enough for a length byte and 255 characters, so a string
// of full length in one block ends right before the next.
constexpr pc::FarPtr kA{0x1000, 0x0000};
constexpr pc::FarPtr kB{0x1000, 0x0100};
constexpr pc::FarPtr kC{0x1000, 0x0200};
constexpr pc::FarPtr kD{0x1000, 0x0300};

// The size is cut to one byte, so s may have at most 255 characters: 256 would store a length of 0
// and still write them all, running into the next block. No NUL is added.
void put(pc::Memory& m, pc::FarPtr at, const std::string& s) {
  m.write8(at, static_cast<uint8_t>(s.size()));
  for (size_t i = 0; i < s.size(); ++i) m.write8(at + static_cast<int>(1 + i), static_cast<uint8_t>(s[i]));
}

// The int counter matters at length 255: a byte counter would wrap to 0 and the loop would not
// end. A length of 0 gives an empty string.
std::string get(const pc::Memory& m, pc::FarPtr at) {
  std::string s;
  for (int i = 1; i <= m.read8(at); ++i) s.push_back(static_cast<char>(m.read8(at + i)));
  return s;
}

// Memory with a recognisable fill, so bytes a routine must not touch can be checked.
struct Scratch {
  // 400h bytes from 1000:0000 cover all four blocks, up to the last byte of kD's.
  Scratch() { m.fill(kA.linear(), 0xEE, 0x400); }
  pc::Memory m;
};

TEST(Pstr, SplitPath) {
  struct Case {
    std::string path, dir, name, ext;
  };
  // In these cases the extension starts at the first dot after the directory part and keeps that
  // dot. Names are cut to 8 characters and extensions to 4 with the dot, so ".text" becomes
  // ".tex".
  const Case cases[] = {
      {"c:\\game\\introgra\\v2intro1.ani", "c:\\game\\introgra\\", "v2intro1", ".ani"},
      {"abcdefghij", "", "abcdefgh", ""},
      {"abcdefghij.text", "", "abcdefgh", ".tex"},
      {"a.b.c", "", "a", ".b.c"},
      {"x:archive.x", "x:", "archive", ".x"},
      {"dir\\name.", "dir\\", "name", "."},
      {"", "", "", ""},
      {"\\", "\\", "", ""},
      // The directory part is cut to 67 characters, the rest keeps its own place.
      {std::string(70, 'd') + "\\n.e", std::string(67, 'd'), "n", ".e"},
  };
  for (const auto& c : cases) {
    Scratch s;
    put(s.m, kA, c.path);
    zolk::pstr_split_path(s.m, kA, kB, kC, kD);
    EXPECT_EQ(get(s.m, kB), c.dir) << c.path;
    EXPECT_EQ(get(s.m, kC), c.name) << c.path;
    EXPECT_EQ(get(s.m, kD), c.ext) << c.path;
    // The parts stay inside buffers of 68, 9 and 5 bytes.
    EXPECT_EQ(s.m.read8(kC + 9), 0xEE) << c.path;
    // A length byte and four characters take offsets 0 to 4, so offset 5 is the first that must
    // keep the fill. For the name it is offset 9, after a length byte and eight characters.
    EXPECT_EQ(s.m.read8(kD + 5), 0xEE) << c.path;
  }
}

TEST(Pstr, SubstrDeleteInsert) {
  struct Case {
    const char* op;
    std::string s, arg;
    // Index counts from 1: substr at 2 with count 3 takes "bcd" from "abcdef". The insert cases
    // leave count unused.
    int index, count;
    std::string want;
  };
  // An index past the end is no error: substr gives an empty string, delete changes nothing and
  // insert appends. A count that reaches too far takes or removes just what is there.
  const Case cases[] = {
      {"substr", "abcdef", "", 2, 3, "bcd"},
      {"substr", "abcdef", "", 4, 10, "def"},
      {"substr", "abcdef", "", 7, 1, ""},
      {"substr", "abcdef", "", 1, 0, ""},
      {"substr", "abcdef", "", 6, 255, "f"},
      {"delete", "abcdef", "", 2, 2, "adef"},
      {"delete", "abcdef", "", 1, 6, ""},
      {"delete", "abcdef", "", 1, 200, ""},
      {"delete", "abcdef", "", 3, 0, "abcdef"},
      {"delete", "abcdef", "", 7, 1, "abcdef"},
      {"delete", "abcdef", "", 4, 3, "abc"},
      {"delete", "abcdef", "", 2, 255, "a"},  // index + count past 255 cuts the rest
      {"insert", "def", "abc", 1, 0, "abcdef"},
      {"insert", "abc", "def", 4, 0, "abcdef"},
      {"insert", "abc", "def", 200, 0, "abcdef"},
      {"insert", "adef", "bc", 2, 0, "abcdef"},
      {"insert", "", "xy", 1, 0, "xy"},
      {"insert", "abc", "", 2, 0, "abc"},
  };
  for (const auto& c : cases) {
    Scratch s;
    put(s.m, kA, c.s);
    put(s.m, kB, c.arg);
    std::string got;
    const std::string what = std::string(c.op) + " '" + c.s + "' " + std::to_string(c.index);
    if (std::string(c.op) == "substr") {
      EXPECT_EQ(zolk::pstr_substr(s.m, kA, static_cast<uint8_t>(c.index), static_cast<uint8_t>(c.count), kC),
                kC);
      got = get(s.m, kC);
    } else if (std::string(c.op) == "delete") {
      EXPECT_EQ(zolk::pstr_delete(s.m, kA, static_cast<uint8_t>(c.index), static_cast<uint8_t>(c.count)), kA);
      got = get(s.m, kA);
    } else {
      // The text to insert comes first and the string that is changed in place second, so the
      // result is read from kA, not kB.
      EXPECT_EQ(zolk::pstr_insert(s.m, kB, kA, static_cast<uint8_t>(c.index)), kA);
      got = get(s.m, kA);
    }
    EXPECT_EQ(got, c.want) << what;
  }
}

TEST(Pstr, CompareOrdersBySignedCharactersThenLength) {
  struct Case {
    std::string a, b;
    int want;
  };
  // The first differing character decides before length does, so "b" sorts after "abc". Length
  // counts once the shorter string is a prefix of the other. The result must be exactly -1, 0 or
  // 1, not just have the right sign.
  const Case cases[] = {
      {"", "", 0},       {"ab", "abc", -1},  {"abc", "ab", 1}, {"abc", "abc", 0},
      {"abd", "abc", 1}, {"abc", "abd", -1}, {"b", "abc", 1},  {"", "a", -1},
      {"a", "", 1},      {"\x80", "a", -1},  // 80h is negative as a signed byte
      {"a", "\xFF", 1},
  };
  for (const auto& c : cases) {
    pc::Memory m;
    put(m, kA, c.a);
    put(m, kB, c.b);
    EXPECT_EQ(zolk::pstr_compare(m, kA, kB), c.want) << "'" << c.a << "' vs '" << c.b << "'";
  }
}

TEST(Pstr, LongStringsOrderBySignedLength) {
  // Lengths above 127 count as negative bytes in the final length comparison.
  pc::Memory m;
  // The first 100 characters agree, so the lengths decide. As a signed byte 200 is 200 - 256 =
  // -56, which is less than 100, and the longer string sorts first.
  put(m, kA, std::string(200, 'x'));
  put(m, kB, std::string(100, 'x'));
  EXPECT_EQ(zolk::pstr_compare(m, kA, kB), -1);
  EXPECT_EQ(zolk::pstr_compare(m, kB, kA), 1);
}

TEST(Pstr, ConversionsAndAssign) {
  Scratch s;
  s.m.write_cstr(kA, "introgra/v2intro1.ani");
  EXPECT_EQ(zolk::pstr_from_cstr(s.m, kA, kB), kB);
  EXPECT_EQ(get(s.m, kB), "introgra/v2intro1.ani");
  // The text has 21 characters: the length is at offset 0, the characters at 1 to 21, the NUL at
  // 22, and offset 23 must keep the fill.
  EXPECT_EQ(s.m.read8(kB + 22), 0);  // the NUL lands after the characters
  EXPECT_EQ(s.m.read8(kB + 23), 0xEE);
  EXPECT_EQ(zolk::pstr_assign(s.m, kB, kC), kC);
  EXPECT_EQ(get(s.m, kC), "introgra/v2intro1.ani");
  EXPECT_EQ(s.m.read8(kC + 22), 0xEE);  // assign copies L + 1 bytes only
  // In kC the byte after the characters is still EEh, and so is the rest of kD, so the NUL that
  // ends this read has to come from the conversion itself.
  EXPECT_EQ(zolk::pstr_to_cstr(s.m, kC, kD), kD);
  EXPECT_EQ(s.m.read_cstr(kD), "introgra/v2intro1.ani");

  s.m.write_cstr(kA, "");
  // kB still holds the 21 characters from before, so its length byte must be set to 0 even though
  // there is nothing to copy.
  zolk::pstr_from_cstr(s.m, kA, kB);
  EXPECT_EQ(get(s.m, kB), "");
}

TEST(Pstr, FullPathKeepsTheLastComponentAsSpelled) {
  struct Case {
    std::string cwd, src, want;
  };
  // Directory names come back in upper case and cut to 8 characters, slashes become backslashes
  // and ".." is resolved, while the last component keeps its case. A root directory already ends
  // in a backslash and must not get a second one.
  const Case cases[] = {
      {"C:\\GAME", "introgra/v2intro1.ani", "C:\\GAME\\INTROGRA\\v2intro1.ani"},
      {"C:\\GAME", "introgra\\V2Intro1.Ani", "C:\\GAME\\INTROGRA\\V2Intro1.Ani"},
      {"C:\\", "introgra/v2intro1.ani", "C:\\INTROGRA\\v2intro1.ani"},
      {"C:\\", "zolkvar.dat", "C:\\zolkvar.dat"},
      {"C:\\GAME", "a/b\\c/d.e", "C:\\GAME\\A\\B\\C\\d.e"},
      {"C:\\GAME", "..\\x.y", "C:\\x.y"},
      {"C:\\GAME", "verylongdirname/f.ani", "C:\\GAME\\VERYLONG\\f.ani"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    pc::MachineConfig config = testing_support::config_for(dir);
    config.dos_mount = c.cwd;
    config.dos_cwd = c.cwd;
    ProgramOnMachine lp(config);
    pc::Memory& m = lp.machine.memory();
    const pc::FarPtr src = lp.p().far_string(c.src);
    const pc::FarPtr dest = lp.p().rt.static_alloc(128);
    EXPECT_EQ(zolk::full_path(lp.p(), src, dest), dest) << c.src;
    EXPECT_EQ(m.read_cstr(dest), c.want) << c.src;

    const pc::FarPtr psrc = lp.p().rt.static_alloc(256);
    const pc::FarPtr pdest = lp.p().rt.static_alloc(256);
    // The same source goes through the length-prefixed variant, which must arrive at the same
    // path.
    zolk::pstr_from_cstr(m, src, psrc);
    EXPECT_EQ(zolk::pstr_full_path(lp.p(), psrc, pdest), pdest) << c.src;
    EXPECT_EQ(get(m, pdest), c.want) << c.src;
  }
}

TEST(Pstr, FullPathThatCannotBeMadeOrDoesNotFitIsEmpty) {
  TempDir dir;
  pc::MachineConfig config = testing_support::config_for(dir);
  config.dos_mount = "C:\\GAME";
  config.dos_cwd = "C:\\GAME";
  ProgramOnMachine lp(config);
  pc::Memory& m = lp.machine.memory();
  const pc::FarPtr src = lp.p().rt.static_alloc(256);
  const pc::FarPtr dest = lp.p().rt.static_alloc(256);
  // Old contents make it visible that a failed call empties the destination instead of leaving it
  // alone.
  put(m, dest, "old");
  put(m, src, "a\\\\b.c");  // two separators in a row: DOS refuses it
  EXPECT_TRUE(zolk::pstr_full_path(lp.p(), src, dest).is_null());
  EXPECT_EQ(get(m, dest), "");
  // "C:\GAME\" and 70 characters make 78: fits 80 bytes but not 79.
  put(m, src, std::string(70, 'n'));
  // The 70-character last component is not cut to 8 as directory names are. One more character
  // makes 79 and fails, so the limit of 80 covers two bytes besides the characters.
  EXPECT_EQ(zolk::pstr_full_path(lp.p(), src, dest, 80), dest);
  EXPECT_EQ(get(m, dest).size(), 78u);
  put(m, src, std::string(71, 'n'));
  EXPECT_TRUE(zolk::pstr_full_path(lp.p(), src, dest, 80).is_null());
  EXPECT_EQ(get(m, dest), "");
}

}  // namespace
