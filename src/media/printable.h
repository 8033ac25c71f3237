// Text from files and settings as it may be printed: a name or key read from outside can hold
// control characters (ESC ] 0 ; sets a terminal's title), so every byte below 20h, DEL, the C1
// controls (80h..9Fh, as bytes or as UTF-8) and bytes that are not UTF-8 are written as \xHH;
// everything else, UTF-8 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace media {

std::string printable(std::string_view text);

}  // namespace media
