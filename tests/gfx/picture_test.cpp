/*
 * Checks picture loading in layers, from the packed byte stream up to the finished screen and
 * colour table. Hand-built streams first go through the decompressor, both in machine memory and
 * over plain byte arrays. Whole picture files, joined from a palette block and a pixel stream, are
 * then decoded into a guarded canvas while a recorder logs the palette uploads. The last group
 * starts a complete program on a temporary directory and shows the picture from disk, so file
 * access, retrace timing and the error exit take part too.
 */
#include "gfx/picture.h"
#include "data/loader.h"
#include "gfx/pic_stream.h"
#include "gfx/screen.h"
#include "gfx_fixture.h"
#include "pc/bios_video.h"
#include "pc/vga.h"
#include "support/fixture.h"

namespace {

using namespace gfx_test;

// A complete stream header, so a test can put it in front of items and use FFh down to ECh as
// codes 1 to 20.
const Bytes kDefault(zolk::pic::kDefaultCodeSet.begin(), zolk::pic::kDefaultCodeSet.end());

// Stream and output each get a fresh block that is freed again before unpack() returns, so one
// test can run many streams in a loop.
struct PicUnpack : GfxTest {
  // Runs pic_unpack on the stream; returns the output (as many bytes as the count says).
  Bytes unpack(const Bytes& stream) {
    const pc::FarPtr src = put(stream);
    const Canvas out = canvas(0);
    // The count fits in 16 bits because the output limit is 64000 bytes.
    const uint16_t n = zolk::pic_unpack(mem, src, {out.seg, 0});
    EXPECT_TRUE(guards_intact(out));
    Bytes b(n);
    mem.copy_out(out.lin, b.data(), n);
    // The canvas block begins kGuardBytes before out.seg, and a segment step is 16 bytes. The
    // block has to be freed by its own start, not by the segment the pixels start at. The guards
    // are checked before this, while the block is still held.
    zolk::para_free(p, {static_cast<uint16_t>(out.seg - kGuardBytes / 16), 0});
    zolk::para_free(p, src);
    return b;
  }
};

TEST_F(PicUnpack, TheFourExampleStreams) {
  struct Case {
    Bytes stream, want;
  };
  // In the first stream 41h is a literal, FEh 03 42h writes 42h three times, and FCh 04 00 03 goes
  // back 4 bytes to the 41h and copies 3 bytes. In the third, F4h 02 04 01 reads 2 bytes back and
  // adds 1. Its count of 4 exceeds the distance, so it goes on to read its own output: 10h 20h
  // gives 11h 21h, then 12h 22h.
  const Case cases[] = {
      {cat({kDefault, {0x41, 0xFE, 0x03, 0x42, 0xFC, 0x04, 0x00, 0x03, 0xFF, 0x00, 0x00}}),
       {0x41, 0x42, 0x42, 0x42, 0x41, 0x42, 0x42}},
      {{0xA0, 0xA1, 0xA2, 0xA3, 0x05, 0xA1, 0x03, 0x07, 0xA0, 0x00, 0x00}, {0x05, 0x07, 0x07, 0x07}},
      {cat({kDefault, {0x10, 0x20, 0xF4, 0x02, 0x04, 0x01, 0xFE, 0x00}}),
       {0x10, 0x20, 0x11, 0x21, 0x12, 0x22}},
      {cat({kDefault, {0x01, 0x02, 0x03, 0xF0, 0x01, 0x03, 0xFE, 0x00}}),
       {0x01, 0x02, 0x03, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(unpack(c.stream), c.want);
}

TEST_F(PicUnpack, HeaderLengthFollowsHowOftenTheFirstCodeIsWritten) {
  // Each header is followed by a literal 55h and code 2 with count 0; 42h is code 2 in all.
  Bytes four = {0x41, 0x42, 0x43, 0x44, 0x55, 0x42, 0x00};
  // The first code written twice announces 8 codes, so the header takes 9 bytes.
  Bytes eight = {0x41, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x55, 0x42, 0x00};
  // Written three times it announces 20 codes: 3 bytes here plus the 19 values 42h to 54h make 22.
  Bytes twenty = {0x41, 0x41, 0x41};
  for (uint8_t v = 0x42; v <= 0x54; ++v) twenty.push_back(v);
  ASSERT_EQ(twenty.size(), 22u);
  twenty.insert(twenty.end(), {0x55, 0x42, 0x00});
  EXPECT_EQ(unpack(four), Bytes{0x55});
  EXPECT_EQ(unpack(eight), Bytes{0x55});
  EXPECT_EQ(unpack(twenty), Bytes{0x55});
  // With 4 codes the values that are codes 5..20 elsewhere are ordinary bytes.
  EXPECT_EQ(unpack({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0xEC, 0xA1, 0x00}),
            (Bytes{0xA4, 0xA5, 0xFF, 0xEC}));
  // A value listed twice takes its later code number: A0h is code 3 (a copy) here.
  EXPECT_EQ(unpack({0xA0, 0xA1, 0xA0, 0xA3, 0x11, 0x22, 0xA0, 0x02, 0x00, 0x02, 0x00, 0xA1, 0x00}),
            (Bytes{0x11, 0x22, 0x11, 0x22}));
}

TEST_F(PicUnpack, EndItems) {
  // Code 2 with count 0 takes no value byte; code 1 needs a 16-bit zero.
  EXPECT_EQ(unpack(cat({kDefault, {0x41, 0xFE, 0x00, 0x42}})), Bytes{0x41});
  // The bytes behind the end item must not reach the output, which is why a further literal 42h
  // follows it.
  EXPECT_EQ(unpack(cat({kDefault, {0x41, 0xFF, 0x00, 0x00, 0x42, 0xFE, 0x00}})), Bytes{0x41});
  // The count is stored low byte first, so 00 01 means 256. A zero low byte alone must not be
  // taken for the end.
  EXPECT_EQ(unpack(cat({kDefault, {0xFF, 0x00, 0x01, 0x07, 0xFE, 0x00}})), Bytes(256, 0x07));
}

// Copy operands come as distance, count and, for the delta forms, the value to add, with sums kept
// to 8 bits: 1 + FFh gives 0. A reverse copy starts at the given distance and walks towards the
// start of the output, so distance 1 begins with the last byte written. Pair counts are in pairs,
// so count 3 yields 6 bytes.
TEST_F(PicUnpack, EveryItemOfTheDefaultCodeSet) {
  struct Case {
    const char* what;
    Bytes items, want;  // items after the prefix 01 02 03; want after it
  };
  // The count 0 case uses distance 50h with just 3 bytes written. A copy of nothing is accepted
  // whatever its distance, and decoding goes on to the end item.
  const Case cases[] = {
      {"1 fill16", {0xFF, 0x03, 0x00, 0x09}, {9, 9, 9}},
      {"2 fill8", {0xFE, 0x02, 0xFF}, {0xFF, 0xFF}},
      {"3 copy d16 c16 overlapping", {0xFD, 0x03, 0x00, 0x05, 0x00}, {1, 2, 3, 1, 2}},
      {"4 copy d16 c8", {0xFC, 0x02, 0x00, 0x03}, {2, 3, 2}},
      {"5 copy d8 c16", {0xFB, 0x03, 0x04, 0x00}, {1, 2, 3, 1}},
      {"6 copy d8 c8", {0xFA, 0x02, 0x02}, {2, 3}},
      {"7 pair16", {0xF9, 0x02, 0x00, 0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}},
      {"8 pair8", {0xF8, 0x03, 0xAB, 0xCD}, {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}},
      {"9 delta d16 c16", {0xF7, 0x02, 0x00, 0x04, 0x00, 0x10}, {0x12, 0x13, 0x22, 0x23}},
      {"10 delta d16 c8", {0xF6, 0x03, 0x00, 0x02, 0xFF}, {0, 1}},
      {"11 delta d8 c16", {0xF5, 0x02, 0x02, 0x00, 0x01}, {3, 4}},
      {"12 delta d8 c8", {0xF4, 0x03, 0x01, 0x80}, {0x81}},
      {"13 reverse d16 c16", {0xF3, 0x01, 0x00, 0x03, 0x00}, {3, 2, 1}},
      {"14 reverse d16 c8", {0xF2, 0x02, 0x00, 0x02}, {2, 1}},
      {"15 reverse d8 c16", {0xF1, 0x01, 0x02, 0x00}, {3, 2}},
      {"16 reverse d8 c8", {0xF0, 0x03, 0x01}, {1}},
      {"17 reverse delta d16 c16", {0xEF, 0x01, 0x00, 0x02, 0x00, 0x10}, {0x13, 0x12}},
      {"18 reverse delta d16 c8", {0xEE, 0x03, 0x00, 0x01, 0x05}, {6}},
      {"19 reverse delta d8 c16", {0xED, 0x02, 0x02, 0x00, 0x01}, {3, 2}},
      {"20 reverse delta d8 c8", {0xEC, 0x01, 0x03, 0xFF}, {2, 1, 0}},
      {"copy with count 0", {0xFD, 0x50, 0x00, 0x00, 0x00, 0xEC, 0x09, 0x00, 0x00}, {}},
      {"code values through a fill", {0xFE, 0x01, 0xFE, 0xFE, 0x01, 0xEC}, {0xFE, 0xEC}},
  };
  for (const Case& c : cases) {
    // The three literals give the copies something to read, and expecting them back unchanged
    // shows that an item only appends.
    const Bytes got = unpack(cat({kDefault, {1, 2, 3}, c.items, {0xFE, 0x00}}));
    EXPECT_EQ(got, cat({{1, 2, 3}, c.want})) << c.what;
  }
}

// Items the format forbids stop the decompressor before they touch anything; what came
// before them stays output.
TEST_F(PicUnpack, ForbiddenItemsStopIt) {
  struct Case {
    const char* what;
    Bytes items;
    size_t out_bytes;
  };
  // A refused item writes nothing, not even the part that would fit. The reverse copy with
  // distance 1 and count 3 has two valid bytes to read, yet the size stays 2. Distance 1 is
  // refused for forward and delta copies but is valid for reverse ones. In the last case 00 FAh is
  // 64000, which fills the output exactly, so one more byte is too many.
  const Case cases[] = {
      {"forward copy before the start", {1, 2, 0xFA, 0x03, 0x01, 0xFE, 0x00}, 2},
      {"forward copy distance 1", {1, 2, 0xFA, 0x01, 0x03, 0xFE, 0x00}, 2},
      {"forward copy distance 0", {1, 2, 0xFA, 0x00, 0x01, 0xFE, 0x00}, 2},
      {"delta copy distance 1", {1, 2, 0xF4, 0x01, 0x03, 0x01, 0xFE, 0x00}, 2},
      {"reverse copy distance 0", {1, 2, 0xF0, 0x00, 0x01, 0xFE, 0x00}, 2},
      {"reverse copy before the start", {1, 2, 0xF0, 0x01, 0x03, 0xFE, 0x00}, 2},
      {"output past 64000", {0xFF, 0x00, 0xFA, 0x07, 0xFF, 0x01, 0x00, 0x07, 0xFE, 0x00}, 64000},
  };
  for (const Case& c : cases) {
    const Bytes got = unpack(cat({kDefault, c.items}));
    EXPECT_EQ(got.size(), c.out_bytes) << c.what;
  }
}

// The byte-area form stops at the end of its input and says whether the end item came.
TEST_F(PicUnpack, InputEndsStopIt) {
  // An item whose operands are cut off adds no output, so out_bytes counts what the items before
  // it wrote.
  struct Case {
    const char* what;
    Bytes items;
    uint32_t out_bytes;
    bool ended;
  };
  const Case cases[] = {
      {"proper end", {1, 2, 0xFE, 0x00}, 2, true},
      {"no end item", {1, 2, 3}, 3, false},
      {"end item cut", {1, 2, 0xFE}, 2, false},
      {"operand cut", {1, 0xFF, 0x05}, 1, false},
      {"copy operand cut", {1, 2, 0xF4, 0x02, 0x02}, 2, false},
  };
  Bytes out(16);
  for (const Case& c : cases) {
    const Bytes s = cat({kDefault, c.items});
    const auto r = zolk::pic::unpack(s.data(), static_cast<uint32_t>(s.size()), out.data(), 16);
    EXPECT_EQ(r.out_bytes, c.out_bytes) << c.what;
    EXPECT_EQ(r.ended, c.ended) << c.what;
  }
  // Ten bytes end inside the header, before any item can be read.
  const Bytes header_only(kDefault.begin(), kDefault.begin() + 10);
  EXPECT_FALSE(zolk::pic::unpack(header_only.data(), 10, out.data(), 16).ended);
  const Bytes two = cat({kDefault, {1, 2, 0xFE, 0x00}});
  // Here the input does hold an end item, but there is room for one byte and the second literal
  // does not fit. Running out of output space also leaves ended false.
  EXPECT_FALSE(zolk::pic::unpack(two.data(), static_cast<uint32_t>(two.size()), out.data(), 1).ended);
}

// In memory, the stream is read up to the end of its segment and no further.
TEST_F(PicUnpack, ReadingStopsAtTheEndOfTheStreamSegment) {
  const pc::FarPtr block = put(Bytes(0x10000, 0));
  const Bytes tail = {0xA0, 0xA1, 0xA2, 0xA3, 0x05, 0x06};  // no end item
  // The six tail bytes start at offset FFFAh, so the last literal lies at FFFFh and the next read
  // would need offset 10000h.
  const pc::FarPtr src{block.seg, static_cast<uint16_t>(0x10000 - tail.size())};
  mem.copy_in(src.linear(), tail.data(), tail.size());
  const Bytes wrapped = {0xA0, 0x10, 0x00, 0x07, 0xA1, 0x00};  // would fill 16 more bytes
  mem.copy_in(block.linear(), wrapped.data(), wrapped.size());
  const Canvas out = canvas();
  // Two literals are expected. Had the offset wrapped to 0, the fill there would have raised the
  // count to 18.
  EXPECT_EQ(zolk::pic_unpack(mem, src, {out.seg, 0}), 2);
  EXPECT_EQ(mem.read8(out.lin + 2), 0);
}

// --- pic_decode and show_picture ---

// A picture file: FFh, L, the palette block (default codes, no header), the pixel stream.
Bytes pic_file(const Bytes& palette_block, const Bytes& pixel_stream) {
  // L counts the FFh and its own two bytes as well, which makes it the offset of the pixel stream
  // from the start of the file. A palette block of 770 bytes gives L = 773.
  const auto l = static_cast<uint16_t>(3 + palette_block.size());
  return cat({{0xFF, static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8)}, palette_block, pixel_stream});
}
// Palette: entry i = (i % 64, 63 - i % 64, 7); pixels: 64000 x 9 then the 1000 first ones 1..
Bytes sample_palette() {
  Bytes b;
  // The modulo keeps the components within the 0 to 63 range of the VGA DAC. It also keeps them
  // below the code values, so they can be stored as literals.
  for (int i = 0; i < 256; ++i)
    b.insert(b.end(), {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(63 - i % 64), 7});
  return b;
}
// The pixel stream has its own 4-code header. After the literals 33h and 44h, the fill count FEh
// F9h is 63998, which brings the output to exactly 64000.
Bytes sample_pic() {
  Bytes pal = sample_palette();
  pal.insert(pal.end(), {0xFE, 0x00});  // literal bytes (all below ECh), then the end item
  return pic_file(pal, {0xA0, 0xA1, 0xA2, 0xA3, 0x33, 0x44, 0xA0, 0xFE, 0xF9, 0x09, 0xA1, 0x00});
}

// The recorder is attached before any decoding, so it sees uploads from the first call on.
struct PicDecode : GfxTest {
  DacRecorder rec{pm.machine};
  Canvas dest = canvas(0);
  int16_t decode(const Bytes& file) { return zolk::pic_decode(p, put(file), {dest.seg, 0}); }
};

TEST_F(PicDecode, DecodesPixelsAndUploadsThePaletteAtOnce) {
  const uint64_t t0 = pm.machine.clock().now();
  ASSERT_EQ(decode(sample_pic()), 0);
  Bytes want(kScreen, 9);
  want[0] = 0x33;
  want[1] = 0x44;
  EXPECT_EQ(screen(dest), want);
  EXPECT_TRUE(guards_intact(dest));
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.uploads[0].first, 0);
  EXPECT_EQ(rec.uploads[0].bytes, sample_palette());
  EXPECT_EQ(pm.machine.clock().now(), t0);  // no retrace wait
}

// The palette is uploaded before the pixels are decoded. Faults in the header or palette therefore
// leave no upload, while faults in the pixel stream are reported after one has already happened.
TEST_F(PicDecode, RejectsAWrongFirstByteAndDamagedData) {
  Bytes good = sample_pic();
  Bytes wrong_magic = good;
  wrong_magic[0] = 0xFE;
  Bytes long_palette = pic_file(Bytes(976, 1), {0xA0, 0xA1, 0xA2, 0xA3, 0xA1, 0x00});  // L = 979
  Bytes big_palette =
      pic_file({0xFF, 0x01, 0x03, 0x05, 0xFE, 0x00}, {0xA0, 0xA1, 0xA2, 0xA3, 0xA1, 0x00});  // 769
  Bytes palette_without_end = pic_file(sample_palette(), {});  // runs into the pixel data
  // The fill count 00 03 is 768, a full palette, so the fault lies in the pixels alone: code 4
  // asks for distance 10h when nothing has been written yet.
  Bytes bad_copy = pic_file({0xFF, 0x00, 0x03, 0x05, 0xFE, 0x00},
                            {0xA0, 0xA1, 0xA2, 0xA3, 0xA3, 0x10, 0x00, 0x05, 0xA1, 0x00});
  // The count 01 FAh is 64001, one more than a screen holds.
  Bytes too_many_pixels = pic_file({0xFF, 0x00, 0x03, 0x05, 0xFE, 0x00},
                                   {0xA0, 0xA1, 0xA2, 0xA3, 0xA0, 0x01, 0xFA, 0x07, 0xA1, 0x00});
  Bytes pixels_without_end =
      pic_file({0xFF, 0x00, 0x03, 0x05, 0xFE, 0x00}, {0xA0, 0xA1, 0xA2, 0xA3, 0x01, 0x02});
  struct Case {
    const char* what;
    const Bytes* file;
    size_t uploads;
  };
  for (const Case& c :
       {Case{"first byte", &wrong_magic, 0}, Case{"L above 978", &long_palette, 0},
        Case{"palette past 768", &big_palette, 0}, Case{"palette without end", &palette_without_end, 0},
        Case{"copy before start", &bad_copy, 1}, Case{"pixels past 64000", &too_many_pixels, 1},
        Case{"pixels without end", &pixels_without_end, 1}}) {
    // The recorder is shared by the cases, so without this the uploads of earlier ones would be
    // counted again.
    rec.uploads.clear();
    EXPECT_EQ(decode(*c.file), -1) << c.what;
    EXPECT_EQ(rec.uploads.size(), c.uploads) << c.what;
    EXPECT_TRUE(guards_intact(dest)) << c.what;
  }
  // The largest L is accepted.
  Bytes pal978;
  // Each 3-byte item yields one palette byte, so 324 of them take 972 bytes and the closing three
  // make 975, or L = 978. They unpack to 325 bytes and the pixel stream is empty, so neither a
  // full palette nor a full screen is needed for success.
  for (int i = 0; i < 324; ++i) pal978.insert(pal978.end(), {0xFE, 0x01, 0x05});
  pal978.insert(pal978.end(), {0x05, 0xFE, 0x00});
  ASSERT_EQ(pal978.size(), 975u);
  EXPECT_EQ(decode(pic_file(pal978, {0xA0, 0xA1, 0xA2, 0xA3, 0xA1, 0x00})), 0);
}

// start() must run before p() is used, and calling it again replaces the program, so references
// taken earlier become invalid. The directory is declared first and is therefore destroyed after
// the program that uses it.
struct ShowPicture : ::testing::Test {
  testing_support::TempDir dir;
  std::unique_ptr<testing_support::ProgramOnMachine> lp;
  void start(const Bytes& file) {
    dir.write("introgra/intropic.pic", file);
    lp = std::make_unique<testing_support::ProgramOnMachine>(testing_support::config_for(dir));
  }
  zolk::Program& p() { return lp->p(); }
};

TEST_F(ShowPicture, LeavesThePictureInTheBufferAndFixedColoursInTheDac) {
  start(sample_pic());
  pc::FarPtr buffer = zolk::para_alloc(p(), 64000);
  // Measured after the buffer is allocated, so a difference can come only from show_picture
  // itself.
  const uint32_t free_before = p().rt.farcoreleft();
  zolk::show_picture(p(), p().far_string("introgra/intropic.pic"), buffer.seg);
  EXPECT_EQ(p().rt.farcoreleft(), free_before);  // the file's block is freed
  EXPECT_EQ(lp->machine.memory().read8(buffer.linear()), 0x33);
  EXPECT_EQ(lp->machine.memory().read8(buffer.linear() + 63999), 9);
  EXPECT_TRUE(lp->machine.vga().in_retrace());
  const pc::Palette768& dac = lp->machine.vga().dac();
  const Bytes pal = sample_palette();
  const uint8_t grey[24] = {0, 0, 0, 27, 27, 27, 45, 45, 45, 63, 63, 63,
                            0, 0, 0, 21, 21, 21, 42, 42, 42, 63, 63, 63};
  for (int i = 0; i < 768; ++i) {
    // The first three bytes are entry 0, forced to black although the picture has (0, 63, 7)
    // there. From byte 744 on, entries 248 to 255 hold two ramps of four greys, and the rest is
    // still the picture's palette.
    const uint8_t want = i < 3 ? 0 : i >= 248 * 3 ? grey[i - 248 * 3] : pal[static_cast<size_t>(i)];
    ASSERT_EQ(dac[static_cast<size_t>(i)], want) << i;
  }
}

TEST_F(ShowPicture, DamagedPictureEndsTheProgramWithItsName) {
  const Bytes good = sample_pic();
  Bytes wrong_magic = good;
  wrong_magic[0] = 0x00;
  // The pixels still add up to 64000, so this shows that a full screen without an end item counts
  // as damaged.
  const Bytes cut(good.begin(), good.end() - 2);  // no end item in the pixel data
  for (const Bytes* file : {static_cast<const Bytes*>(&wrong_magic), &cut}) {
    start(*file);
    // Queued before the run, so that a wait for a key finds one.
    lp->machine.device<pc::BiosKeyboard>().push_key(0x1C0D);
    // The call is made from a hook inside run() because a damaged picture ends the program, and
    // the exit code comes back as the result of run().
    p().rt.add_startup_hook(250, "show", [this] {
      pc::FarPtr buffer = zolk::para_alloc(p(), 64000);
      zolk::show_picture(p(), p().far_string("introgra/intropic.pic"), buffer.seg);
    });
    EXPECT_EQ(p().run(), 3);
    const auto& cells = lp->machine.device<pc::BiosVideo>().report_text_screen().cells;
    std::string row;
    // Each text cell is a character byte followed by an attribute byte, so the character of column
    // c is at c * 2.
    for (int c = 0; c < 80; ++c) row.push_back(static_cast<char>(cells[static_cast<size_t>(c * 2)]));
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), "introgra/intropic.pic: Datei fehlerhaft");
  }
}

TEST_F(ShowPicture, WaitsForARetraceBeforeTheFixedColours) {
  start(sample_pic());
  // Attached after start(), which creates the machine, and before the picture is shown, so that
  // the first upload is recorded as well.
  DacRecorder rec(lp->machine);
  pc::FarPtr buffer = zolk::para_alloc(p(), 64000);
  zolk::show_picture(p(), p().far_string("introgra/intropic.pic"), buffer.seg);
  // The order is the picture's palette at once, then the greys from entry 248 at the start of a
  // retrace, then black for entry 0.
  ASSERT_EQ(rec.uploads.size(), 3u);
  EXPECT_EQ(rec.uploads[0].at_tick, 0u);
  EXPECT_EQ(rec.uploads[1].first, 248);
  EXPECT_EQ(rec.uploads[1].at_tick, pc::Vga::retrace_start_tick(1));
  EXPECT_EQ(rec.uploads[2].first, 0);
  EXPECT_EQ(rec.uploads[2].bytes, Bytes(3, 0));
}

}  // namespace
