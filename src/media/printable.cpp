#include "media/printable.h"

#include <cstdint>
#include <cstdio>

namespace media {

namespace {

// The length of the UTF-8 sequence that starts text[at], or 0 when it is not one (overlong
// forms, surrogates and the C1 controls U+0080..U+009F count as not).
size_t utf8_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b = byte(at);
  const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  uint32_t code = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < 0xA0 || (n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto b = static_cast<uint8_t>(text[at]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++at;
    } else if (const size_t n = b >= 0x80 ? utf8_length(text, at) : 0; n > 0) {
      out.append(text.substr(at, n));
      at += n;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
      ++at;
    }
  }
  return out;
}

}  // namespace media
