/*
 * Translates characters and key names into BIOS key words by searching small tables. Names of one
 * character go to the character lookup; longer ones are tried as a named key, then a function key,
 * then a hexadecimal word. Whatever matches nothing gives nullopt, which the script parser reports
 * as an unknown key.
 */
#include "host/keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace host {

namespace {

// Scan codes of the main block, by row; each position holds the unshifted and shifted character.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
// Within a row the scan code rises by one per position, so characters must stay in scan code
// order, and both strings need the same length because one index reads both.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

// 'a' and 'A' share position 0 of the row at 0x1E, giving 0x1E61 and 0x1E41: same scan code,
// different low byte.
std::optional<uint16_t> key_word_for_char(char c) {
  if (c == ' ') return kKeySpace;
  for (const auto& row : kRows) {
    for (int i = 0; row.plain[i]; ++i) {
      if (row.plain[i] == c || row.shifted[i] == c)
        return static_cast<uint16_t>((row.first_scan + i) << 8 | static_cast<uint8_t>(c));
    }
  }
  return std::nullopt;
}

std::optional<uint16_t> key_word_for_name(std::string_view name) {
  if (name.size() == 1) return key_word_for_char(name[0]);
  struct Named {
    const char* name;
    uint16_t key;
  };
  static constexpr Named kNamed[] = {
      {"Enter", kKeyEnter}, {"Esc", kKeyEsc},   {"Space", kKeySpace}, {"Up", kKeyUp},
      {"Down", kKeyDown},   {"Left", kKeyLeft}, {"Right", kKeyRight}, {"Backspace", kKeyBackspace},
      {"Tab", kKeyTab}};
  auto same_letters = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                 std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& n : kNamed)
    if (same_letters(name, n.name)) return n.key;
  // "F1" gives 0x3B00; "F11" is out of range and ends as nullopt.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    auto [ptr, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    if (ec == std::errc() && ptr == name.data() + name.size() && n >= 1 && n <= 10) return key_function(n);
  }
  // Exactly four hex digits are required, so "0x1C0D" passes and "0x1C" does not.
  if (name.size() == 6 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(name.data() + 2, name.data() + 6, v, 16);
    if (ec == std::errc() && ptr == name.data() + 6) return static_cast<uint16_t>(v);
  }
  return std::nullopt;
}

}  // namespace host
