// Code page 437, the PC's character set, to Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace media {

// The Unicode code point a CP437 byte shows as on a PC screen (0 shows as a blank).
char32_t cp437_to_unicode(uint8_t c);
// A CP437 byte string as UTF-8.
std::string cp437_to_utf8(const std::string& text);

}  // namespace media
