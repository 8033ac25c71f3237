// Text from files made printable: control characters escaped, UTF-8 kept.
#include "media/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, EscapesControlCharactersAndWhatIsNotUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"intro.voc", "intro.voc"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},  // sets a terminal's title when printed raw
      {"a\nb\tc\rd\x7f", "a\\x0ab\\x09c\\x0dd\\x7f"},
      {"Gr\xc3\xb6\xc3\x9f"
       "e \xe2\x86\x90 \xf0\x9f\x8e\xb5",
       "Gr\xc3\xb6\xc3\x9f"
       "e \xe2\x86\x90 \xf0\x9f\x8e\xb5"},
      {"\x9b"
       "31m",
       "\\x9b31m"},  // a C1 control as one byte
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // and as UTF-8
      {"\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
       "\\xc0\\xaf \\xe0\\x80\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
      {"cut \xe2\x86", "cut \\xe2\\x86"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const auto& c : cases) EXPECT_EQ(media::printable(c.in), c.out) << c.out;
}

}  // namespace
