/*
 * Builds resource packs from PackSource trees and checks what media::build_pack refuses, which
 * bytes it writes, and that media::read_pack and media::extract_pack give the same tree back. The
 * refusal tests go through refusal(), which turns a PackError into its text, so that a test can
 * tell which limit was hit. The round trip writes real files into temporary directories, packs and
 * extracts them, and compares both trees with tree_of(). The reader tests damage a good pack in
 * chosen places and give read_tree a dangling link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using media::PackSource;
using testing_support::TempDir;

// The seed counts by its length alone: "1" and "2" both give 31, 38, 45 and so on. Multiples of 7
// modulo 256 repeat after 256 steps, so i >> 8 makes one 256-byte stretch differ from the next.
std::vector<uint8_t> bytes_of(const std::string& seed, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed.size() * 31 + i * 7 + (i >> 8));
  return v;
}

// An empty result means the build went through. Exceptions other than PackError pass on to the
// test and fail it.
std::string refusal(const PackSource& s) {
  try {
    media::build_pack(s);
  } catch (const media::PackError& e) {
    return e.what();
  }
  return "";
}

PackSource files(std::initializer_list<std::string> paths) {
  PackSource s;
  for (const auto& p : paths) s.files.push_back({p, bytes_of(p, 3)});
  return s;
}

TEST(PackBuilder, RefusesNamesTheLookupCannotTellApart) {
  struct Case {
    PackSource source;
    std::string message_part;
  };
  // Names clash in the form the pack stores: lower case, the base cut to eight characters, the
  // extension to three, a directory's extension dropped. So verylongname1.ani and
  // verylongname2.ani meet at verylong.ani, and d.1 and d.2 at d.
  const Case cases[] = {
      {files({"introgra/verylongname1.ani", "introgra/verylongname2.ani"}), "both become 'verylong.ani'"},
      {files({"A.TXT", "a.txt"}), "both become 'a.txt'"},
      {files({"sub/a.text", "sub/a.texx"}), "both become 'a.tex'"},
      {files({"verylongdir1/x", "verylongdir2/y"}), "both become 'verylong'"},
      {files({"d.1/x", "d.2/x"}), "both become 'd'"},
      {files({"Songs/a", "songs/b"}), "both become 'songs'"},
      {files({"back\\slash.x"}), "backslash"},
      {files({"dir:colon/x"}), "colon"},
      {files({std::string("ctl\x01.x")}), "control character"},
      {files({".hidden"}), "nothing before its first dot"},
      {files({"sub/.x/y"}), "nothing before its first dot"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.source);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
  // Same names in different directories, and the same name for a file and a directory, are fine.
  EXPECT_EQ(refusal(files({"a/x.dat", "b/x.dat", "x.dat", "a/b/x.dat", "x"})), "");
}

TEST(PackBuilder, RefusesTreesBeyondTheTables) {
  PackSource ext256, ext257;
  // Both trees get the extensions 000 to 254, the second also 255. The name without a dot adds the
  // empty extension, which takes an entry too: 255 + 1 = 256 fits, 256 + 1 = 257 does not.
  for (int i = 0; i < 256; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f.%03d", i);
    if (i < 255) ext256.files.push_back({name, {}});
    ext257.files.push_back({name, {}});
  }
  ext256.files.push_back({"noext", {}});  // 255 extensions and "": 256 entries
  ext257.files.push_back({"noext", {}});
  EXPECT_EQ(refusal(ext256), "");
  EXPECT_NE(refusal(ext257).find("257 different extensions"), std::string::npos) << refusal(ext257);

  PackSource names255, names256;
  for (int i = 0; i < 256; ++i) {
    std::string dir = "d";  // appended, not "d" + ...: GCC 12 warns falsely on that (-Wrestrict)
    dir += std::to_string(i);
    if (i < 255) names255.dirs.push_back(dir);
    names256.dirs.push_back(dir);
  }
  EXPECT_EQ(refusal(names255), "");
  EXPECT_NE(refusal(names256).find("256 different directory names"), std::string::npos) << refusal(names256);

  PackSource deep;
  std::string path;
  for (int i = 0; i < 256; ++i) path += "a/";
  deep.files.push_back({path + "x", {}});
  EXPECT_NE(refusal(deep).find("255 directories deep"), std::string::npos);

  // 70 x 70 directories: path and block tables over 25 532 bytes.
  PackSource wide;
  // Seventy names serve for 4,900 directories, which keeps the limit on names out of it. A path of
  // two parts takes 3 bytes (a count and two name numbers) and a block entry 4, so these
  // directories need 34,300 bytes.
  for (int i = 0; i < 70; ++i)
    for (int j = 0; j < 70; ++j) {
      std::string dir = "n";
      dir += std::to_string(i) + "/n" + std::to_string(j);
      wide.dirs.push_back(dir);
    }
  EXPECT_NE(refusal(wide).find("at most 25532"), std::string::npos) << refusal(wide);

  // 4000 names of 8 characters in one directory: more than 40 000 bytes of name blocks.
  PackSource crowded;
  // The letters run through 676 pairs, so front compression saves too little to get under the
  // limit. The names differ within their eight characters, so none clash.
  for (int i = 0; i < 4000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%06d", 'a' + i % 26, 'a' + i / 26 % 26, i);
    crowded.files.push_back({std::string("many/") + name, {}});
  }
  EXPECT_NE(refusal(crowded).find("40000"), std::string::npos) << refusal(crowded);
}

TEST(PackBuilder, RefusesMembersTooLongOrStartingPast32MiB) {
  PackSource longest;
  longest.files.push_back({"a.bin", std::vector<uint8_t>(0xFFFFFF + 1)});
  EXPECT_NE(refusal(longest).find("at most 16777215"), std::string::npos) << refusal(longest);

  // A long member takes 3 length bytes and 16,777,215 of data. So a.bin starts at 12, b.bin at
  // 16,777,230, and c.bin would start at 33,554,448, 16 bytes past 32 MiB. Starts are stored
  // halved in three bytes, so even an empty file is refused there.
  PackSource far;
  far.files.push_back({"a.bin", std::vector<uint8_t>(0xFFFFFF)});
  far.files.push_back({"b.bin", std::vector<uint8_t>(0xFFFFFF)});
  far.files.push_back({"c.bin", {}});
  EXPECT_NE(refusal(far).find("'c.bin' would start at byte"), std::string::npos) << refusal(far);
}

TEST(PackBuilder, WritesTheFormatByteForByte) {
  PackSource s;
  s.files.push_back({"introgra/v2intro1.ani", bytes_of("1", 5)});
  s.files.push_back({"introgra/v2intro2.ani", bytes_of("2", 2)});
  s.files.push_back({"readme", {}});
  const std::vector<uint8_t> pack = media::build_pack(s);
  // Members from byte 12 on, each at an even offset: readme (root first), then the two.
  const std::vector<uint8_t> head = {'R', 'E', 'S', 'D', 'T', 'I', 'N', 0x1A};
  ASSERT_GE(pack.size(), 12u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), pack.begin()));
  // A member is a three-byte length, low byte first, and its data. readme fills 12 to 14 and needs
  // one zero to reach the even offset 16; v2intro1 takes 16 to 23, so v2intro2 follows at 24
  // without padding.
  std::vector<uint8_t> want_members = {0, 0, 0, 0};    // readme at 12 (length 0), pad
  want_members.insert(want_members.end(), {5, 0, 0});  // v2intro1 at 16
  auto one = bytes_of("1", 5);
  want_members.insert(want_members.end(), one.begin(), one.end());
  want_members.insert(want_members.end(), {2, 0, 0});  // v2intro2 at 24
  auto two = bytes_of("2", 2);
  want_members.insert(want_members.end(), two.begin(), two.end());
  const uint32_t d = 12 + static_cast<uint32_t>(want_members.size());
  EXPECT_EQ(std::vector<uint8_t>(pack.begin() + 8, pack.begin() + 12),
            (std::vector<uint8_t>{static_cast<uint8_t>(d), 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(pack.begin() + 12, pack.begin() + d), want_members);
  // SN and SP count the bytes after themselves: 11 is ND (2), a length byte and eight letters.
  // Block offsets count from the start of the directory: 8 + 13 + 7 + 8 = 36, and readme's 11
  // bytes put introgra at 47. An entry's first byte counts itself and the name bytes, 7 for readme
  // and 3 for the pair 7 and '2'; the extension number and the halved member offset follow.
  const std::vector<uint8_t> want_dir = {
      2,  0,   0,   0,   0,   'a', 'n', 'i',                           // NE, "" and "ani"
      11, 0,   1,   0,   8,   'i', 'n', 't', 'r', 'o', 'g', 'r', 'a',  // SN, ND, "introgra"
      5,  0,   2,   0,   0,   1,   1,                      // SP, NP, the game directory, introgra (1)
      36, 0,   1,   0,   47,  0,   2,   0,                 // blocks: root at 36 (parts 1-7), introgra
      7,  'r', 'e', 'a', 'd', 'm', 'e', 0,   6,   0,   0,  // plain, q = 12 / 2
      9,  'v', '2', 'i', 'n', 't', 'r', 'o', '1', 1,   8,   0,   0,
      3,  7,   '2', 1,   12,  0,   0,  // front-compressed: 7 characters taken over
  };
  EXPECT_EQ(std::vector<uint8_t>(pack.begin() + d, pack.end()), want_dir);
}

// Files go into the map by relative path with their contents. Directories go into dirs, sorted
// because iteration order is not fixed; an empty one would leave no trace in the map.
std::map<std::string, std::vector<uint8_t>> tree_of(const fs::path& root, std::vector<std::string>* dirs) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).generic_string();
    if (e.is_directory()) {
      dirs->push_back(rel);
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    out[rel] = std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::sort(dirs->begin(), dirs->end());
  return out;
}

TEST(PackBuilder, CreateListExtractReproducesTrees) {
  struct Shape {
    const char* what;
    std::vector<std::pair<std::string, size_t>> files;
    std::vector<std::string> empty_dirs;
  };
  std::vector<Shape> shapes = {
      {"intro media",
       {{"introgra/v2intro1.ani", 5000},
        {"songs/v2intro.cmf", 300},
        {"samples/intro.voc", 9000},
        {"zolkvar.dat", 10},
        {"readme", 0}},
       {}},
      {"deep",
       {{"a/b/c/d/e/f/g/h/i/j/leaf.x", 3}, {"a/b/c/mid", 0}, {"a/top.xy", 1}},
       {"a/b/c/d/e/f/g/h/i/j/k"}},
      {"empty", {}, {}},
      {"only empty dirs", {}, {"x", "x/y", "z"}},
  };
  Shape crowded{"hundreds in one directory", {}, {}};
  for (int i = 0; i < 600; ++i) {
    char name[32];  // room for any int, which GCC cannot bound at -O1
    std::snprintf(name, sizeof name, "f%03d%s", i,
                  i % 4 == 0       ? ""
                      : i % 4 == 1 ? ".a"
                      : i % 4 == 2 ? ".bc"
                                   : ".def");
    crowded.files.push_back({std::string("big/") + name, static_cast<size_t>(i % 7)});
  }
  shapes.push_back(crowded);

  for (const auto& shape : shapes) {
    TempDir src, dest;
    for (const auto& [path, n] : shape.files) src.write(path, bytes_of(path, n));
    for (const auto& d : shape.empty_dirs) fs::create_directories(src.path() / d);
    // The pack lies inside the tree, from an earlier run: it is left out of itself.
    const fs::path pack_path = src.path() / "zolkdata.PC";
    src.write("zolkdata.PC", {1, 2, 3});
    {
      // The old pack is passed as the path to leave out, and the tree is read before the stream
      // truncates that file. The enclosing block closes the stream, so the bytes are on disk when
      // the pack is read back.
      const std::vector<uint8_t> pack = media::build_pack(media::read_tree(src.path(), pack_path));
      std::ofstream out(pack_path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    }
    std::ifstream in(pack_path, std::ios::binary);
    const std::vector<uint8_t> pack((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const media::PackListing listing = media::read_pack(pack);
    EXPECT_EQ(listing.members.size(), shape.files.size()) << shape.what;
    for (const auto& m : listing.members) EXPECT_EQ(m.data_offset % 2, 1u) << m.path;  // 2 q + 3

    media::extract_pack(pack, dest.path(), media::default_pack_limit(pack.size()));
    // The extracted tree holds no pack, so the source must lose its own before the two are
    // compared.
    fs::remove(pack_path);
    std::vector<std::string> src_dirs, dest_dirs;
    const auto want = tree_of(src.path(), &src_dirs);
    const auto got = tree_of(dest.path(), &dest_dirs);
    EXPECT_EQ(got, want) << shape.what;
    EXPECT_EQ(dest_dirs, src_dirs) << shape.what;
  }
}

TEST(PackReader, NamesTheDefect) {
  PackSource s = files({"introgra/v2intro1.ani", "zolkvar.dat"});
  const std::vector<uint8_t> good = media::build_pack(s);
  auto message = [](const std::vector<uint8_t>& pack) {
    try {
      media::read_pack(pack);
    } catch (const media::PackError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(good), "");
  std::vector<uint8_t> bad = good;
  bad[0] = 'X';
  EXPECT_NE(message(bad).find("not a resource pack"), std::string::npos);
  // Two bytes short, the directory ends inside the member offset of its last entry.
  bad = std::vector<uint8_t>(good.begin(), good.end() - 2);
  EXPECT_NE(message(bad).find("runs past the end of the pack"), std::string::npos) << message(bad);
  bad = good;
  // Bytes 8 to 11 hold the directory's offset; in so small a pack the upper two are zero, so it
  // now reads 65,535.
  bad[8] = 0xFF, bad[9] = 0xFF;
  EXPECT_NE(message(bad).find("runs past the end"), std::string::npos) << message(bad);
  // The directory name "introgra" becomes "..": extracting it would leave the destination.
  bad = good;
  const auto at = std::search(bad.begin() + 12, bad.end(), std::begin("introgra"), std::end("introgra") - 1);
  // The writes below need a match to land on the name. The byte before it is its length, which
  // drops from 8 to 2.
  ASSERT_NE(at, bad.end());
  *(at - 1) = 2;
  *at = '.', *(at + 1) = '.';
  EXPECT_FALSE(message(bad).empty());
}

TEST(PackReader, ReadTreeRefusesWhatIsNeitherFileNorDirectory) {
  TempDir src;
  src.write("a.txt", {1});
  fs::create_symlink(src.path() / "missing", src.path() / "dangling");
  try {
    media::read_tree(src.path());
    ADD_FAILURE() << "no refusal";
  } catch (const media::PackError& e) {
    EXPECT_NE(std::string(e.what()).find("dangling"), std::string::npos) << e.what();
  }
}

}  // namespace
